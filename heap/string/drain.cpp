/*
 * Closes the gap in the string when a `Drain` ends, and prints the characters it still holds.
 */
#include "heap/string/drain.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"
#include "base/str/escape.hpp"

namespace quon {

Drain::~Drain() {
    Vec<u8>& v = string_->as_mut_vec();
    const usize old_len = v.len();
    if (start_ <= end_ && end_ <= old_len) {
        v.set_len(start_);
        // Draining [1, 3) of "abcde" moves "de" to offset 1, and the length becomes 1 + (5 - 3) =
        // 3.
        if (end_ < old_len) mem::move(v.data() + start_, v.data() + end_, old_len - end_);
        v.set_len(start_ + (old_len - end_));
    }
}

}  // namespace quon

namespace quon::fmt {

Result Impl<Drain, Debug>::fmt(const Drain& d, Formatter& f) {
    const str rest = d.as_str();
    return f.debug_tuple("Drain").field(rest).finish();
}

}  // namespace quon::fmt
