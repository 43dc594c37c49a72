// Searchers for single characters: `CharSearcher` for one character, and the
// multi-character searchers that test each character of the haystack against
// a set (`CharSliceSearcher`) or a predicate (`CharPredicateSearcher`).
//
// `CharSearcher` looks for the last byte of the character's UTF-8 form with a
// fast byte search and then checks the bytes before it; the searchers for
// sets and predicates walk the characters one by one.
#pragma once

#include "base/chars/utf8.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/str/escape.hpp"
#include "base/option/option.hpp"
#include "base/slice/internal/block16.hpp"
#include "base/slice/memchr.hpp"
#include "base/slice/slice.hpp"
#include "base/str/chars.hpp"
#include "base/str/search_step.hpp"
#include "base/str/str.hpp"

namespace quon::text {

class CharSearcher {
public:
    // Inline, so that a caller's searcher can live in registers: the
    // encoding, and with it the one-byte path, is then known at the call.
    CharSearcher(str h, char32_t c) : haystack(h), finger(0), finger_back(h.len()), needle(c), utf8_encoded{0, 0, 0, 0} {
        utf8_size = chars::encode_utf8_raw(c, utf8_encoded);
    }

    // Inline, so that a search is one call, to the byte search.
    Option<Match> next_match();
    Option<Match> next_match_back();
    SearchStep next();
    SearchStep next_back();

    str haystack;
    usize finger;       // forward cursor (a character boundary between calls)
    usize finger_back;  // backward cursor
    char32_t needle;
    usize utf8_size;     // 1 to 4
    u8 utf8_encoded[4];  // the needle's UTF-8 form in its first utf8_size bytes
};

namespace detail {

// Whether the `k` bytes before `end` equal the first `k` bytes of `encoded`,
// the needle's UTF-8 form packed low byte first (k = 0 to 3, the bytes of a
// character before its last one).
inline bool lead_bytes_match(const u8* end, u32 encoded, usize k) {
    const u8* start = end - k;
    for (usize i = 0; i < k; ++i)
        if (start[i] != static_cast<u8>(encoded >> (8 * i))) return false;
    return true;
}

// The four bytes of `utf8_encoded` as one word, read at fixed offsets: a
// searcher whose array is never indexed by a variable nor has its address
// taken can be kept in registers by the caller's loop.
inline u32 packed_encoding(const u8 (&e)[4]) {
    return u32{e[0]} | u32{e[1]} << 8 | u32{e[2]} << 16 | u32{e[3]} << 24;
}

}  // namespace detail

// A one-byte character is matched by its byte alone: ASCII bytes occur in
// UTF-8 only as themselves. A longer one is found by its last byte and
// confirmed by the bytes before it. The cursors are read once and written
// back once: the byte search is a call the compiler cannot see into, after
// which fields would be read again.
inline Option<Match> CharSearcher::next_match() {
    const u8* const bytes = haystack.bytes();
    const usize size = utf8_size;
    const u32 encoded = detail::packed_encoding(utf8_encoded);
    const u8 last = static_cast<u8>(encoded >> (8 * (size - 1)));
    const usize back = finger_back;
    usize at = finger;
    while (at < back) {
        const usize k = slice::memchr_raw(last, bytes + at, back - at);
        if (k == slice::NOT_FOUND) {
            finger = back;
            return None;
        }
        at += k + 1;
        if (size == 1) {
            finger = at;
            return Some(Match{at - 1, at});
        }
        // The byte found may sit inside a longer character; the match needs
        // the whole encoding just before it.
        if (at >= size && detail::lead_bytes_match(bytes + at - 1, encoded, size - 1)) {
            finger = at;
            return Some(Match{at - size, at});
        }
    }
    finger = at;
    return None;
}

inline Option<Match> CharSearcher::next_match_back() {
    const u8* const bytes = haystack.bytes();
    const usize size = utf8_size;
    const u32 encoded = detail::packed_encoding(utf8_encoded);
    const u8 last = static_cast<u8>(encoded >> (8 * (size - 1)));
    const usize front = finger;
    usize back = finger_back;
    while (front < back) {
        const usize k = slice::memrchr_raw(last, bytes + front, back - front);
        if (k == slice::NOT_FOUND) {
            finger_back = front;
            return None;
        }
        const usize index = front + k;  // position of the last byte
        if (index + 1 >= front + size && detail::lead_bytes_match(bytes + index, encoded, size - 1)) {
            const usize start = index + 1 - size;
            finger_back = start;
            return Some(Match{start, index + 1});
        }
        back = index;
    }
    finger_back = back;
    return None;
}

namespace detail {

// A predicate may declare `static constexpr u8 SIGNED_BYTES_AT_MOST = m`
// (m < 0x80): every character it matches is an ASCII character up to m or a
// non-ASCII one, so its bytes, read as signed values, are all at most m.
// The searchers then skip the other bytes (ASCII characters above m) sixteen
// at a time; skipping whole ASCII characters keeps them on character
// boundaries.
template <class CharEq>
concept SkipsBytesAbove = requires {
    { CharEq::SIGNED_BYTES_AT_MOST } -> std::convertible_to<u8>;
};

inline bool signed_above(u8 b, u8 max) { return static_cast<signed char>(b) > static_cast<signed char>(max); }

// The first byte of [p, end) whose signed value is at most `max`, or `end`.
inline const u8* skip_bytes_above(const u8* p, const u8* end, u8 max) {
    using slice::internal::Block16;
    while (end - p >= 16) {
        if (const u32 m = Block16::load(p).signed_at_most_mask(max)) return p + __builtin_ctz(m);
        p += 16;
    }
    while (p < end && signed_above(*p, max)) ++p;
    return p;
}
// Just past the last byte of [begin, e) whose signed value is at most `max`,
// or `begin`.
inline const u8* skip_bytes_above_back(const u8* begin, const u8* e, u8 max) {
    using slice::internal::Block16;
    while (e - begin >= 16) {
        if (const u32 m = Block16::load(e - 16).signed_at_most_mask(max)) return e - 16 + (32 - __builtin_clz(m));
        e -= 16;
    }
    while (e > begin && signed_above(e[-1], max)) --e;
    return e;
}

}  // namespace detail

// The walk shared by the set and predicate searchers: `char_eq(c)` decides
// whether character c matches.
template <class CharEq>
class MultiCharEqSearcher {
public:
    MultiCharEqSearcher(str text, CharEq eq) : char_eq(eq), haystack(text), char_indices(text) {}

    SearchStep next() {
        const usize before = char_indices.iter.remaining_bytes();
        Option<CharIndex> c = char_indices.next();
        if (c.is_none()) return SearchStep::done();
        const usize start = c.value().index;
        const usize end = start + (before - char_indices.iter.remaining_bytes());
        return char_eq(c.value().ch) ? SearchStep::match(start, end) : SearchStep::reject(start, end);
    }
    SearchStep next_back() {
        const usize before = char_indices.iter.remaining_bytes();
        Option<CharIndex> c = char_indices.next_back();
        if (c.is_none()) return SearchStep::done();
        const usize start = c.value().index;
        const usize end = start + (before - char_indices.iter.remaining_bytes());
        return char_eq(c.value().ch) ? SearchStep::match(start, end) : SearchStep::reject(start, end);
    }
    // The match searches walk the bytes themselves: an ASCII byte is its own
    // character, so only the other characters are decoded.
    Option<Match> next_match() {
        const u8* const base = haystack.bytes();
        const u8* p = base + char_indices.front_offset;
        const u8* const end = p + char_indices.iter.remaining_bytes();
        while (p < end) {
            if constexpr (detail::SkipsBytesAbove<CharEq>) {
                p = detail::skip_bytes_above(p, end, CharEq::SIGNED_BYTES_AT_MOST);
                if (p == end) break;
            }
            const u8* const start = p;
            const char32_t c = *p < 0x80 ? char32_t{*p++} : detail::next_code_point(p);
            if (char_eq(c)) {
                resume(base, p, end);
                return Some(Match{static_cast<usize>(start - base), static_cast<usize>(p - base)});
            }
        }
        resume(base, end, end);
        return None;
    }
    Option<Match> next_match_back() {
        const u8* const base = haystack.bytes();
        const u8* const front = base + char_indices.front_offset;
        const u8* e = front + char_indices.iter.remaining_bytes();
        while (e > front) {
            if constexpr (detail::SkipsBytesAbove<CharEq>) {
                e = detail::skip_bytes_above_back(front, e, CharEq::SIGNED_BYTES_AT_MOST);
                if (e == front) break;
            }
            const u8* const stop = e;
            const char32_t c = e[-1] < 0x80 ? char32_t{*--e} : detail::next_code_point_reverse(e);
            if (char_eq(c)) {
                resume(base, front, e);
                return Some(Match{static_cast<usize>(e - base), static_cast<usize>(stop - base)});
            }
        }
        resume(base, front, front);
        return None;
    }
    // The next character that does not match, forwards / backwards.
    Option<Match> next_reject() {
        for (;;) {
            const SearchStep s = next();
            if (s.kind == SearchStep::Kind::Reject) return Some(Match{s.start, s.end});
            if (s.kind == SearchStep::Kind::Done) return None;
        }
    }
    Option<Match> next_reject_back() {
        for (;;) {
            const SearchStep s = next_back();
            if (s.kind == SearchStep::Kind::Reject) return Some(Match{s.start, s.end});
            if (s.kind == SearchStep::Kind::Done) return None;
        }
    }

    CharEq char_eq;
    str haystack;
    CharIndices char_indices;

private:
    // The characters still to search are [from, to) of the haystack at `base`.
    void resume(const u8* base, const u8* from, const u8* to) {
        char_indices = CharIndices(static_cast<usize>(from - base),
                                   Chars(str::from_utf8_unchecked(from, static_cast<usize>(to - from))));
    }
};

// A character matches when it is one of a set.
struct CharSliceEq {
    Slice<const char32_t> chars;
    bool operator()(char32_t c) const {
        for (char32_t x : chars)
            if (x == c) return true;
        return false;
    }
};

template <class F>
concept CharPredicate = requires(const F& f, char32_t c) {
    { f(c) } -> std::convertible_to<bool>;
};

class CharSliceSearcher : public MultiCharEqSearcher<CharSliceEq> {
public:
    using MultiCharEqSearcher<CharSliceEq>::MultiCharEqSearcher;
};
template <CharPredicate F>
class CharPredicateSearcher : public MultiCharEqSearcher<F> {
public:
    using MultiCharEqSearcher<F>::MultiCharEqSearcher;
};

}  // namespace quon::text

namespace quon::fmt {
template <>
struct Impl<text::CharSearcher, Debug> {
    static Result fmt(const text::CharSearcher& s, Formatter& f);
};
template <>
struct Impl<text::CharSliceEq, Debug> {
    static Result fmt(const text::CharSliceEq& s, Formatter& f);
};
// A predicate has no Debug form of its own; it shows as "<predicate>".
template <class CharEq>
struct Impl<text::MultiCharEqSearcher<CharEq>, Debug> {
    static Result fmt(const text::MultiCharEqSearcher<CharEq>& s, Formatter& f) {
        DebugStruct d = f.debug_struct("MultiCharEqSearcher");
        if constexpr (Implements<CharEq, Debug>)
            d.field("char_eq", s.char_eq);
        else
            d.field("char_eq", str("<predicate>"));
        return d.field("haystack", s.haystack).field("char_indices", s.char_indices).finish();
    }
};
template <>
struct Impl<text::CharSliceSearcher, Debug> {
    static Result fmt(const text::CharSliceSearcher& s, Formatter& f) {
        return f.debug_tuple("CharSliceSearcher")
            .field(static_cast<const text::MultiCharEqSearcher<text::CharSliceEq>&>(s))
            .finish();
    }
};
template <class F>
struct Impl<text::CharPredicateSearcher<F>, Debug> {
    static Result fmt(const text::CharPredicateSearcher<F>& s, Formatter& f) {
        return f.debug_tuple("CharPredicateSearcher").field(static_cast<const text::MultiCharEqSearcher<F>&>(s)).finish();
    }
};
}  // namespace quon::fmt
