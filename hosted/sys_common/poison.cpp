/*
 * Holds the non-template formatting of both lock errors, so the header's templates pass only the
 * poisoned state, never the guard.
 */
#include "hosted/sys_common/poison.hpp"

#include "base/fmt/formatter.hpp"
#include "base/str/escape.hpp"

namespace quon::sys_common::poison::detail {

fmt::Result fmt_poison_error_debug(fmt::Formatter& f) {
    return fmt::Impl<str, fmt::Debug>::fmt("PoisonError { inner: .. }", f);
}

fmt::Result fmt_poison_error_display(fmt::Formatter& f) { return f.pad(POISONED_TEXT); }

fmt::Result fmt_try_lock_error_debug(bool poisoned, fmt::Formatter& f) {
    // Each literal becomes a `str` first, since the conditional would otherwise decay both to
    // pointers.
    return fmt::Impl<str, fmt::Debug>::fmt(poisoned ? str("Poisoned(..)") : str("WouldBlock"), f);
}

fmt::Result fmt_try_lock_error_display(bool poisoned, fmt::Formatter& f) {
    return f.pad(poisoned ? POISONED_TEXT : WOULD_BLOCK_TEXT);
}

}  // namespace quon::sys_common::poison::detail
