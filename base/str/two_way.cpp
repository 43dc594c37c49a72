#include "base/str/two_way.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/simd/level.hpp"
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

namespace {

// Stores a local copy of a field back into it at the end of the scope.
struct WriteBack {
    usize& field;
    const usize& value;
    ~WriteBack() { field = value; }
};

template <bool Long, class Filter>
[[gnu::always_inline]] inline Option<Match> forward(TwoWaySearcher& s, const u8* h, const u8* needle, usize n,
                                                    const Filter& candidates) {
    // The cursors live in registers during the loop and go back on return.
    usize position = s.position;
    usize memory = s.memory;
    const WriteBack keep_position{s.position, position};
    const WriteBack keep_memory{s.memory, memory};
    const usize end = s.end;
    const usize crit_pos = s.crit_pos;
    const usize period = s.period;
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
        if (!s.byteset_contains(window[n - 1])) {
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

template <bool Long, class Filter>
[[gnu::always_inline]] inline Option<Match> backward(TwoWaySearcher& s, const u8* h, const u8* needle, usize n,
                                                     const Filter& candidates) {
    const usize position = s.position;
    usize end = s.end;
    usize memory_back = s.memory_back;
    const WriteBack keep_end{s.end, end};
    const WriteBack keep_memory{s.memory_back, memory_back};
    const usize crit_pos_back = s.crit_pos_back;
    const usize period = s.period;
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
        if (!s.byteset_contains(window[0])) {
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


// Each search is compiled twice: with the baseline filter, and, in functions
// built for AVX2, with the 32-start filter inlined into the same loop.
template <bool Long>
Option<Match> forward_baseline(TwoWaySearcher& s, const u8* h, const u8* needle, usize n) {
    return forward<Long>(s, h, needle, n, detail::Candidates(needle, n));
}
template <bool Long>
Option<Match> backward_baseline(TwoWaySearcher& s, const u8* h, const u8* needle, usize n) {
    return backward<Long>(s, h, needle, n, detail::Candidates(needle, n));
}
#if defined(__x86_64__)
template <bool Long>
QUON_AVX2 Option<Match> forward_avx2(TwoWaySearcher& s, const u8* h, const u8* needle, usize n) {
    return forward<Long>(s, h, needle, n, detail::Candidates32(needle, n));
}
template <bool Long>
QUON_AVX2 Option<Match> backward_avx2(TwoWaySearcher& s, const u8* h, const u8* needle, usize n) {
    return backward<Long>(s, h, needle, n, detail::Candidates32(needle, n));
}
#endif

template <bool Long>
Option<Match> search_forward(TwoWaySearcher& s, const u8* h, const u8* needle, usize n) {
#if defined(__x86_64__)
    if (simd::use_avx2()) return forward_avx2<Long>(s, h, needle, n);
#endif
    return forward_baseline<Long>(s, h, needle, n);
}
template <bool Long>
Option<Match> search_backward(TwoWaySearcher& s, const u8* h, const u8* needle, usize n) {
#if defined(__x86_64__)
    if (simd::use_avx2()) return backward_avx2<Long>(s, h, needle, n);
#endif
    return backward_baseline<Long>(s, h, needle, n);
}

}  // namespace

Option<Match> TwoWaySearcher::next_match(const u8* haystack, const u8* needle, usize needle_len) {
    return is_long_period() ? search_forward<true>(*this, haystack, needle, needle_len)
                            : search_forward<false>(*this, haystack, needle, needle_len);
}

Option<Match> TwoWaySearcher::next_match_back(const u8* haystack, const u8* needle, usize needle_len) {
    return is_long_period() ? search_backward<true>(*this, haystack, needle, needle_len)
                            : search_backward<false>(*this, haystack, needle, needle_len);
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
