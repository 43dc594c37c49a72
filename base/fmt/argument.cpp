#include "base/fmt/argument.hpp"

namespace quon::fmt {

namespace {

// The count marker: an argument holds a count exactly when its function is
// this one. It is never meant to run; if it does, it reads the value and
// traps (an endless loop without side effects would be undefined behaviour).
[[gnu::noinline]] Result count_marker(const void* value, Formatter&) {
    volatile usize sink = *static_cast<const usize*>(value);
    (void)sink;
    __builtin_trap();
}

}  // namespace

ArgumentV1 ArgumentV1::from_usize(const usize& count) { return ArgumentV1(&count, &count_marker); }

Option<usize> ArgumentV1::as_usize() const {
    if (formatter_ == &count_marker) return Some(*static_cast<const usize*>(value_));
    return None;
}

}  // namespace quon::fmt
