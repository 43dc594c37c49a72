// `PanicInfo`: what the panic handler and the panic hook see of a panic.
#pragma once

#include "base/fmt/arguments.hpp"
#include "base/option/option.hpp"
#include "base/panic/any.hpp"
#include "base/panic/location.hpp"

namespace quon {

class PanicInfo {
public:
    PanicInfo(const Any& payload, const fmt::Arguments* message, const Location& location)
        : payload_(&payload), message_(message), location_(&location) {}

    const Any& payload() const { return *payload_; }
    // The message of the panic, absent for a panic that carries only a payload.
    Option<const fmt::Arguments*> message() const {
        if (message_ == nullptr) return None;
        return Some(message_);
    }
    // Always present in this library.
    const Location& location() const { return *location_; }

    void set_payload(const Any& payload) { payload_ = &payload; }

private:
    const Any* payload_;
    const fmt::Arguments* message_;
    const Location* location_;
};

// The placeholder payload of a panic raised by the entry points; the panic
// runtime supplies the real payload lazily.
struct NoPayload {};

// The placeholder of a panic whose message is one text of unknown lifetime
// (it may live in a frame that the unwinding destroys): the runtime must
// copy the text before the stack unwinds. A message without this mark is
// static, as every template's pieces are.
struct TransientText {};

}  // namespace quon
