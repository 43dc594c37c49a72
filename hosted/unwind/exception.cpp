// Raising a panic, receiving it in the catching frame, and discarding it
// when a foreign runtime ends it.
#include "hosted/unwind/exception.hpp"

#include <new>

#include "base/alloc/layout.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/oom.hpp"
#include "hosted/panicking/fatal_ends.hpp"
#include "hosted/unwind/entry.hpp"

namespace quon::unwind {

namespace {

using sys::unix::unwind::ExceptionHeader;
using sys::unix::unwind::ReasonCode;

// Wraps a panic's payload in a heap object that the system unwinder can carry, and unwraps it at
// the other end. The raising side allocates through `new_exception`; the object is then freed by
// `__quon_panic_cleanup`, which hands the payload on, or by `exception_cleanup`, which destroys
// it. Both copy `cause` out first, because it lies inside the storage being freed.
constexpr alloc::Layout EXCEPTION_LAYOUT = alloc::Layout::of<Exception>();

void free_exception(Exception* exception) {
    exception->~Exception();
    alloc::Global().deallocate(exception, EXCEPTION_LAYOUT);
}

}  // namespace

void exception_cleanup(ReasonCode, ExceptionHeader* header) {
    // The cast holds because `header` is the first member, so both share one address.
    Exception* exception = reinterpret_cast<Exception*>(header);
    const PayloadBox cause = exception->cause;
    cause.drop(cause.object);
    free_exception(exception);
    __quon_drop_panic();
}

Exception* new_exception(PayloadBox cause) {
    void* storage = alloc::Global().allocate(EXCEPTION_LAYOUT);
    if (storage == nullptr) [[unlikely]]
        alloc::handle_alloc_error(EXCEPTION_LAYOUT);
    return ::new (storage)
        Exception{ExceptionHeader{QUON_EXCEPTION_CLASS, &exception_cleanup, {0, 0, 0, 0, 0, 0}}, cause};
}

}  // namespace quon::unwind

extern "C" quon::u32 __quon_start_panic(quon::BoxMeUp* payload) { return quon::unwind::start_panic(*payload); }

extern "C" quon::PayloadBox __quon_panic_cleanup(void* raw) {
    using namespace quon;
    using namespace quon::unwind;
    Exception* exception = static_cast<Exception*>(raw);
    // Checked before `cause` is touched: another runtime's object need not have a payload behind
    // its header.
    if (exception->header.exception_class != QUON_EXCEPTION_CLASS) [[unlikely]] {
        sys::unix::unwind::_Unwind_DeleteException(&exception->header);
        __quon_foreign_exception();
    }
    const PayloadBox cause = exception->cause;
    free_exception(exception);
    return cause;
}
