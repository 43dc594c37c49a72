// `BoxMeUp`: how the panic runtime obtains a panic's payload lazily.
#pragma once

#include "base/panic/any.hpp"

namespace quon {

// An owned, heap-allocated payload: the object and the function that
// destroys and frees it (the payload came from an allocator this layer does
// not know).
struct PayloadBox {
    Any* object;
    void (*drop)(Any* object);
};

class BoxMeUp {
public:
    // Gives up the owned payload; called once, when the panic is raised.
    virtual PayloadBox take_box() = 0;
    // The payload, for the panic hook.
    virtual const Any& get() = 0;

protected:
    ~BoxMeUp() = default;
};

}  // namespace quon
