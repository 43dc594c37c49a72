// `TwoWaySearcher`: substring search by the Two-Way algorithm (Crochemore and
// Perrin, "Two-way string-matching", J. ACM 38(3), 1991), with a 64-bit byte
// set that skips a whole needle length when the byte under the needle's last
// (backwards: first) byte cannot occur in it.
//
// Linear time in the haystack, constant space, no allocation. The needle is
// split at a critical position into u v; v is compared left to right, then u
// right to left. When the needle has a short exact period, `memory` keeps the
// length of the prefix known to match after a shift by the period, so no byte
// is compared twice; otherwise shifts are bounded by max(|u|, |v|) + 1.
//
// The searcher holds positions, not the texts: each call is given the same
// haystack and needle it was built for. Forward search stays below the
// backward cursor `end` and backward search above the forward cursor
// `position`, so matches found from both ends never overlap.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/str/search_step.hpp"

namespace quon::text {

class TwoWaySearcher {
public:
    // `needle` is not empty.
    TwoWaySearcher(const u8* needle, usize needle_len, usize haystack_len);

    // Next match at or after `position` (non-overlapping with earlier ones).
    Option<Match> next_match(const u8* haystack, const u8* needle, usize needle_len);
    // Next match ending at or before `end`, searching backwards.
    Option<Match> next_match_back(const u8* haystack, const u8* needle, usize needle_len);

    bool is_long_period() const { return memory == LONG_PERIOD; }

    // The largest value marks the long-period case in `memory` and `memory_back`.
    static constexpr usize LONG_PERIOD = ~usize{0};

    usize crit_pos;       // forward factorisation: needle = needle[..crit_pos] needle[crit_pos..]
    usize crit_pos_back;  // critical position of the backward search
    usize period;         // exact period (short case) or a bound (long case)
    u64 byteset;          // bit (b & 63) for each byte b of the needle (short case: of needle[..period])
    usize position;       // forward cursor: start of the next window
    usize end;            // backward cursor: end of the next window
    usize memory;         // short case: matched prefix length at `position`; else LONG_PERIOD
    usize memory_back;    // short case: matched suffix start at `end`; else LONG_PERIOD

    bool byteset_contains(u8 b) const { return ((byteset >> (b & 63)) & 1) != 0; }
};

namespace detail {
// The maximal suffix of needle[..n] under the byte order (reversed when
// `reversed`): its start (the critical position) and its period.
struct Suffix {
    usize pos;
    usize period;
};
Suffix maximal_suffix(const u8* needle, usize n, bool reversed);
// The same walked from the end of the needle, stopping once the period
// reaches `known_period`; returns the start, counted from the end.
usize reverse_maximal_suffix(const u8* needle, usize n, usize known_period, bool reversed);
}  // namespace detail

}  // namespace quon::text

namespace quon::fmt {
template <>
struct Impl<text::TwoWaySearcher, Debug> {
    static Result fmt(const text::TwoWaySearcher& s, Formatter& f);
};
}  // namespace quon::fmt
