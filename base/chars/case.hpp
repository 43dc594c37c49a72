// The case-mapping iterators of a single character: `to_lowercase(c)` and
// `to_uppercase(c)` yield the one to three characters of its full,
// language-independent mapping (Unicode 13.0.0).
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/builders.hpp"
#include "base/iter/cursor.hpp"
#include "base/iter/size_hint.hpp"
#include "base/option/option.hpp"
#include "base/unicode/conversions.hpp"

namespace quon::chars {

// The characters of a mapping still to be yielded: `Three`, `Two`, `One` or
// `Zero` of them.
class CaseMappingIter : public iter::Iterable<CaseMappingIter, char32_t> {
public:
    enum class Variant : u8 { Zero = 0, One = 1, Two = 2, Three = 3 };

    // `Three` when the third character is not U+0000, else `Two` when the
    // second is not, else `One`.
    static constexpr CaseMappingIter make(const unicode::CaseMapping& m) {
        if (m.chars[2] != 0) return CaseMappingIter(m.chars[0], m.chars[1], m.chars[2], 3);
        if (m.chars[1] != 0) return CaseMappingIter(0, m.chars[0], m.chars[1], 2);
        return CaseMappingIter(0, 0, m.chars[0], 1);
    }

    constexpr Option<char32_t> next() {
        if (remaining_ == 0) return None;
        return Some(chars_[3 - remaining_--]);
    }

    constexpr usize len() const { return remaining_; }
    constexpr iter::SizeHint size_hint() const { return iter::exact_size(remaining_); }
    constexpr Variant variant() const { return static_cast<Variant>(remaining_); }

    // The characters still to be yielded, in order; `len()` of them.
    constexpr const char32_t* remaining() const { return chars_ + (3 - remaining_); }

private:
    constexpr CaseMappingIter(char32_t a, char32_t b, char32_t c, u8 n) : chars_{a, b, c}, remaining_(n) {}

    char32_t chars_[3];  // the yielded characters are the last `remaining_`
    u8 remaining_;
};

// The lower- or upper-case form of one character: the same iterator under
// two names, so that each direction is its own type with its own Debug name.
template <class Direction>
class CaseMapping : public iter::Iterable<CaseMapping<Direction>, char32_t> {
public:
    explicit constexpr CaseMapping(CaseMappingIter inner) : inner_(inner) {}
    constexpr Option<char32_t> next() { return inner_.next(); }
    constexpr usize len() const { return inner_.len(); }
    constexpr iter::SizeHint size_hint() const { return inner_.size_hint(); }
    constexpr const CaseMappingIter& inner() const { return inner_; }

private:
    CaseMappingIter inner_;
};

struct Lower {
    static constexpr str name = "ToLowercase";
};
struct Upper {
    static constexpr str name = "ToUppercase";
};
using ToLowercase = CaseMapping<Lower>;
using ToUppercase = CaseMapping<Upper>;

inline ToLowercase to_lowercase(char32_t c) {
    return ToLowercase(CaseMappingIter::make(unicode::conversions::to_lower(c)));
}
inline ToUppercase to_uppercase(char32_t c) {
    return ToUppercase(CaseMappingIter::make(unicode::conversions::to_upper(c)));
}

}  // namespace quon::chars

namespace quon::fmt {

// Display: the characters still to be yielded, not consumed.
template <>
struct Impl<chars::CaseMappingIter, Display> {
    static Result fmt(const chars::CaseMappingIter& it, Formatter& f);
};
template <class Direction>
struct Impl<chars::CaseMapping<Direction>, Display> {
    static Result fmt(const chars::CaseMapping<Direction>& it, Formatter& f) {
        return Impl<chars::CaseMappingIter, Display>::fmt(it.inner(), f);
    }
};

// Debug: the variant as a tuple of the remaining characters (`Three('a',
// 'b', 'c')`, ..., `Zero`), inside `ToLowercase(..)` or `ToUppercase(..)`.
template <>
struct Impl<chars::CaseMappingIter, Debug> {
    static Result fmt(const chars::CaseMappingIter& it, Formatter& f);
};
template <class Direction>
struct Impl<chars::CaseMapping<Direction>, Debug> {
    static Result fmt(const chars::CaseMapping<Direction>& it, Formatter& f) {
        return f.debug_tuple(Direction::name).field(it.inner()).finish();
    }
};

}  // namespace quon::fmt
