/*
 * Gives the error for a destroyed thread-local its two texts, and raises the panic behind
 * `LocalKey::with` out of line, passing the error type-erased so that its Debug form ends the
 * message.
 */
#include "hosted/thread/local.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"

namespace quon::thread {

fmt::Result AccessError::display(fmt::Formatter& f) const { return f.pad("already destroyed"); }

fmt::Result AccessError::debug(fmt::Formatter& f) const { return f.debug_struct("AccessError").finish(); }

namespace detail {

void access_failed() {
    const AccessError error;
    panicking::unwrap_failed("cannot access a Thread Local Storage value during or after destruction", &error,
                             &fmt::erased<AccessError, fmt::Debug>);
}

}  // namespace detail

}  // namespace quon::thread
