#include "base/str/two_way.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/str/candidates.hpp"

namespace quon::text {

namespace detail {

namespace {

// The maximal-suffix walk of the critical factorisation, over the needle as
// it stands or (Backward) read from its end. Stops early once the period
// reaches `stop_period` (0: never, a period is at least 1).
template <bool Backward>
Suffix suffix_walk(const u8* needle, usize n, bool reversed, usize stop_period) {
    auto at = [&](usize i) { return Backward ? needle[n - 1 - i] : needle[i]; };
    usize left = 0;    // start of the current maximal suffix
    usize right = 1;   // start of the candidate compared against it
    usize offset = 0;  // bytes matched between the two
    usize period = 1;
    while (right + offset < n) {
        const u8 a = at(right + offset);
        const u8 b = at(left + offset);
        if (reversed ? a > b : a < b) {
            right += offset + 1;
            offset = 0;
            period = right - left;
        } else if (a == b) {
            if (offset + 1 == period) {
                right += offset + 1;
                offset = 0;
            } else {
                ++offset;
            }
        } else {
            left = right;
            ++right;
            offset = 0;
            period = 1;
        }
        if (period == stop_period) break;
    }
    return {left, period};
}

}  // namespace

Suffix maximal_suffix(const u8* needle, usize n, bool reversed) {
    return suffix_walk<false>(needle, n, reversed, 0);
}

usize reverse_maximal_suffix(const u8* needle, usize n, usize known_period, bool reversed) {
    return suffix_walk<true>(needle, n, reversed, known_period).pos;
}

}  // namespace detail

namespace {

u64 byteset_of(const u8* bytes, usize n) {
    u64 set = 0;
    for (usize i = 0; i < n; ++i) set |= u64{1} << (bytes[i] & 63);
    return set;
}

}  // namespace

TwoWaySearcher::TwoWaySearcher(const u8* needle, usize n, usize haystack_len) : position(0), end(haystack_len) {
    const detail::Suffix lesser = detail::maximal_suffix(needle, n, false);
    const detail::Suffix greater = detail::maximal_suffix(needle, n, true);
    const detail::Suffix crit = lesser.pos > greater.pos ? lesser : greater;
    crit_pos = crit.pos;
    period = crit.period;

    // Does needle[..crit_pos] recur at `period`? Then `period` is the needle's
    // exact period.
    bool short_period = period + crit_pos <= n;
    for (usize i = 0; short_period && i < crit_pos; ++i) short_period = needle[i] == needle[period + i];

    if (short_period) {
        const usize a = detail::reverse_maximal_suffix(needle, n, period, false);
        const usize b = detail::reverse_maximal_suffix(needle, n, period, true);
        crit_pos_back = n - (a > b ? a : b);
        byteset = byteset_of(needle, period);
        memory = 0;
        memory_back = n;
    } else {
        // No exact period: any shift up to max(|u|, |v|) + 1 is safe.
        crit_pos_back = crit_pos;
        period = (crit_pos > n - crit_pos ? crit_pos : n - crit_pos) + 1;
        byteset = byteset_of(needle, n);
        memory = LONG_PERIOD;
        memory_back = LONG_PERIOD;
    }
}

template <bool Long>
Option<Match> TwoWaySearcher::forward(const u8* h, const u8* needle, usize n) {
    const detail::Candidates candidates(needle, n);
    for (;;) {
        // The window is h[position .. position + n), within the cursors.
        if (n > end - position) {
            position = end;
            return None;
        }
        if (Long || memory == 0) {
            // Window starts below `limit` end inside the text.
            const usize limit = end - n + 1;
            position = candidates.next(h, position, limit);
            if (position == limit) {
                position = end;
                return None;
            }
        }
        const u8* window = h + position;
        if (!byteset_contains(window[n - 1])) {
            position += n;
            if (!Long) memory = 0;
            continue;
        }
        // Right part, left to right.
        usize i = Long ? crit_pos : (crit_pos > memory ? crit_pos : memory);
        while (i < n && needle[i] == window[i]) ++i;
        if (i < n) {
            position += i - crit_pos + 1;
            if (!Long) memory = 0;
            continue;
        }
        // Left part, right to left.
        const usize stop = Long ? 0 : memory;
        usize j = crit_pos;
        while (j > stop && needle[j - 1] == window[j - 1]) --j;
        if (j > stop) {
            position += period;
            if (!Long) memory = n - period;
            continue;
        }
        const usize start = position;
        position += n;
        if (!Long) memory = 0;
        return Some(Match{start, start + n});
    }
}

template <bool Long>
Option<Match> TwoWaySearcher::backward(const u8* h, const u8* needle, usize n) {
    const detail::Candidates candidates(needle, n);
    for (;;) {
        // The window is h[end - n .. end), within the cursors.
        if (n > end - position) {
            end = position;
            return None;
        }
        if (Long || memory_back == n) {
            // Window starts lie in [position, end - n]; move `end` down to
            // just past the last start that passes the filter.
            const usize above = candidates.prev(h, position, end - n);
            if (above == position) {
                end = position;
                return None;
            }
            end = above - 1 + n;
        }
        const usize front = end - n;
        const u8* window = h + front;
        if (!byteset_contains(window[0])) {
            end -= n;
            if (!Long) memory_back = n;
            continue;
        }
        // Left part, right to left.
        const usize crit = Long ? crit_pos_back : (crit_pos_back < memory_back ? crit_pos_back : memory_back);
        usize j = crit;
        while (j > 0 && needle[j - 1] == window[j - 1]) --j;
        if (j > 0) {
            end -= crit_pos_back - (j - 1);
            if (!Long) memory_back = n;
            continue;
        }
        // Right part, left to right.
        const usize needle_end = Long ? n : memory_back;
        usize i = crit_pos_back;
        while (i < needle_end && needle[i] == window[i]) ++i;
        if (i < needle_end) {
            end -= period;
            if (!Long) memory_back = period;
            continue;
        }
        const usize stop = end;
        end -= n;
        if (!Long) memory_back = n;
        return Some(Match{front, stop});
    }
}

Option<Match> TwoWaySearcher::next_match(const u8* haystack, const u8* needle, usize needle_len) {
    return is_long_period() ? forward<true>(haystack, needle, needle_len)
                            : forward<false>(haystack, needle, needle_len);
}

Option<Match> TwoWaySearcher::next_match_back(const u8* haystack, const u8* needle, usize needle_len) {
    return is_long_period() ? backward<true>(haystack, needle, needle_len)
                            : backward<false>(haystack, needle, needle_len);
}

}  // namespace quon::text

namespace quon::fmt {

Result Impl<text::TwoWaySearcher, Debug>::fmt(const text::TwoWaySearcher& s, Formatter& f) {
    return f.debug_struct("TwoWaySearcher")
        .field("crit_pos", s.crit_pos)
        .field("crit_pos_back", s.crit_pos_back)
        .field("period", s.period)
        .field("byteset", s.byteset)
        .field("position", s.position)
        .field("end", s.end)
        .field("memory", s.memory)
        .field("memory_back", s.memory_back)
        .finish();
}

}  // namespace quon::fmt
