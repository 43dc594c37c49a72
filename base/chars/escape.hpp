// The character escapes: small iterators over the characters of an escape
// sequence, each with an exact length.
//
//   escape_unicode(c)  \u{...} with the lower-case hexadecimal digits of c
//   escape_default(c)  \t \n \r \\ \' \" for those; printable ASCII as itself;
//                      everything else as escape_unicode
//   escape_debug(c)    like escape_default, but every printable character
//                      (see printable.hpp) stays as it is, and a
//                      grapheme-extending mark is always escaped
//
// Every iterator offers `next`, `nth`, `last` (the final character, without
// consuming), `len`, an exact `size_hint`, and Display, which writes the
// remaining characters without consuming them.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/cursor.hpp"
#include "base/iter/size_hint.hpp"
#include "base/option/option.hpp"

namespace quon::chars {

// Each state is numbered by how many characters other than hexadecimal
// digits remain to be emitted.
enum class EscapeUnicodeState : u8 { Done = 0, RightBrace = 1, Value = 2, LeftBrace = 3, Type = 4, Backslash = 5 };

class EscapeUnicode : public iter::Iterable<EscapeUnicode, char32_t> {
public:
    // Starts at the backslash; `hex_digit_idx` is the index (in nibbles from
    // the least significant) of the highest non-zero nibble of c | 1.
    explicit constexpr EscapeUnicode(char32_t c)
        : c_(c),
          state_(EscapeUnicodeState::Backslash),
          hex_digit_idx_((31 - static_cast<usize>(__builtin_clz(static_cast<u32>(c) | 1))) / 4) {}

    constexpr Option<char32_t> next() {
        switch (state_) {
            case EscapeUnicodeState::Backslash:
                state_ = EscapeUnicodeState::Type;
                return Some(U'\\');
            case EscapeUnicodeState::Type:
                state_ = EscapeUnicodeState::LeftBrace;
                return Some(U'u');
            case EscapeUnicodeState::LeftBrace:
                state_ = EscapeUnicodeState::Value;
                return Some(U'{');
            case EscapeUnicodeState::Value: {
                const char32_t digit = hex_digit(hex_digit_idx_);
                if (hex_digit_idx_ == 0)
                    state_ = EscapeUnicodeState::RightBrace;
                else
                    --hex_digit_idx_;
                return Some(digit);
            }
            case EscapeUnicodeState::RightBrace:
                state_ = EscapeUnicodeState::Done;
                return Some(U'}');
            case EscapeUnicodeState::Done:
                break;
        }
        return None;
    }

    // Skips n characters and yields the next one; past the end, the iterator
    // is left done.
    constexpr Option<char32_t> nth(usize n) {
        if (n >= len()) {
            state_ = EscapeUnicodeState::Done;
            hex_digit_idx_ = 0;
            return None;
        }
        while (n-- > 0) (void)next();
        return next();
    }

    constexpr Option<char32_t> last() const {
        if (state_ == EscapeUnicodeState::Done) return None;
        return Some(U'}');
    }

    constexpr usize len() const { return hex_digit_idx_ + static_cast<usize>(state_); }
    constexpr iter::SizeHint size_hint() const { return iter::exact_size(len()); }

    constexpr char32_t c() const { return c_; }
    constexpr EscapeUnicodeState state() const { return state_; }
    constexpr usize hex_digit_idx() const { return hex_digit_idx_; }

    // The remaining characters (all ASCII) into `buf`, which holds at least
    // 12 (eight digits for a value beyond U+10FFFF); returns how many.
    usize remaining(char* buf) const;

private:
    constexpr char32_t hex_digit(usize idx) const {
        const u32 nibble = (static_cast<u32>(c_) >> (4 * idx)) & 0xF;
        return static_cast<char32_t>(nibble < 10 ? '0' + nibble : 'a' + nibble - 10);
    }

    char32_t c_;
    EscapeUnicodeState state_;
    usize hex_digit_idx_;  // 0 whenever state_ is not Value
};

// The state of a default or debug escape.
struct EscapeDefaultState {
    enum class Kind : u8 { Done, Char, Backslash, Unicode };

    Kind kind;
    char32_t c;             // the character still to emit, for Char and Backslash
    EscapeUnicode unicode;  // the sequence being emitted, for Unicode

    static constexpr EscapeDefaultState done() { return {Kind::Done, 0, EscapeUnicode(0)}; }
    static constexpr EscapeDefaultState character(char32_t c) { return {Kind::Char, c, EscapeUnicode(0)}; }
    // A backslash, then c.
    static constexpr EscapeDefaultState backslash(char32_t c) { return {Kind::Backslash, c, EscapeUnicode(0)}; }
    static constexpr EscapeDefaultState escape_unicode(char32_t c) { return {Kind::Unicode, 0, EscapeUnicode(c)}; }
};

class EscapeDefault : public iter::Iterable<EscapeDefault, char32_t> {
public:
    explicit constexpr EscapeDefault(EscapeDefaultState state) : state_(state) {}

    constexpr Option<char32_t> next() {
        switch (state_.kind) {
            case EscapeDefaultState::Kind::Backslash:
                state_.kind = EscapeDefaultState::Kind::Char;
                return Some(U'\\');
            case EscapeDefaultState::Kind::Char:
                state_.kind = EscapeDefaultState::Kind::Done;
                return Some(state_.c);
            case EscapeDefaultState::Kind::Unicode:
                return state_.unicode.next();
            case EscapeDefaultState::Kind::Done:
                break;
        }
        return None;
    }

    constexpr Option<char32_t> nth(usize n) {
        switch (state_.kind) {
            case EscapeDefaultState::Kind::Backslash:
                if (n == 0) return next();
                [[fallthrough]];
            case EscapeDefaultState::Kind::Char: {
                const usize at = state_.kind == EscapeDefaultState::Kind::Backslash ? n - 1 : n;
                state_.kind = EscapeDefaultState::Kind::Done;
                if (at == 0) return Some(state_.c);
                return None;
            }
            case EscapeDefaultState::Kind::Unicode:
                return state_.unicode.nth(n);
            case EscapeDefaultState::Kind::Done:
                break;
        }
        return None;
    }

    constexpr Option<char32_t> last() const {
        switch (state_.kind) {
            case EscapeDefaultState::Kind::Backslash:
            case EscapeDefaultState::Kind::Char:
                return Some(state_.c);
            case EscapeDefaultState::Kind::Unicode:
                return state_.unicode.last();
            case EscapeDefaultState::Kind::Done:
                break;
        }
        return None;
    }

    constexpr usize len() const {
        switch (state_.kind) {
            case EscapeDefaultState::Kind::Backslash:
                return 2;
            case EscapeDefaultState::Kind::Char:
                return 1;
            case EscapeDefaultState::Kind::Unicode:
                return state_.unicode.len();
            case EscapeDefaultState::Kind::Done:
                break;
        }
        return 0;
    }
    constexpr iter::SizeHint size_hint() const { return iter::exact_size(len()); }

    constexpr const EscapeDefaultState& state() const { return state_; }

private:
    EscapeDefaultState state_;
};

// The debug escape: the states of the default escape, chosen by the debug rules.
class EscapeDebug : public iter::Iterable<EscapeDebug, char32_t> {
public:
    explicit constexpr EscapeDebug(EscapeDefault inner) : inner_(inner) {}

    constexpr Option<char32_t> next() { return inner_.next(); }
    constexpr Option<char32_t> nth(usize n) { return inner_.nth(n); }
    constexpr Option<char32_t> last() const { return inner_.last(); }
    constexpr usize len() const { return inner_.len(); }
    constexpr iter::SizeHint size_hint() const { return inner_.size_hint(); }

    constexpr const EscapeDefault& inner() const { return inner_; }

private:
    EscapeDefault inner_;
};

constexpr EscapeUnicode escape_unicode(char32_t c) { return EscapeUnicode(c); }

constexpr EscapeDefault escape_default(char32_t c) {
    switch (c) {
        case U'\t':
            return EscapeDefault(EscapeDefaultState::backslash(U't'));
        case U'\r':
            return EscapeDefault(EscapeDefaultState::backslash(U'r'));
        case U'\n':
            return EscapeDefault(EscapeDefaultState::backslash(U'n'));
        case U'\\':
        case U'\'':
        case U'"':
            return EscapeDefault(EscapeDefaultState::backslash(c));
        default:
            break;
    }
    if (c >= 0x20 && c <= 0x7E) return EscapeDefault(EscapeDefaultState::character(c));
    return EscapeDefault(EscapeDefaultState::escape_unicode(c));
}

namespace detail {

// The debug escape, with or without the rule that a grapheme-extending
// character is always escaped (the string escape drops it after the first
// character).
EscapeDebug escape_debug_ext(char32_t c, bool escape_grapheme_extended);

}  // namespace detail

inline EscapeDebug escape_debug(char32_t c) { return detail::escape_debug_ext(c, true); }

}  // namespace quon::chars

namespace quon::fmt {

// Display of an escape: its remaining characters, unpadded, not consumed.
template <>
struct Impl<chars::EscapeUnicode, Display> {
    static Result fmt(const chars::EscapeUnicode& e, Formatter& f);
};
template <>
struct Impl<chars::EscapeDefault, Display> {
    static Result fmt(const chars::EscapeDefault& e, Formatter& f);
};
template <>
struct Impl<chars::EscapeDebug, Display> {
    static Result fmt(const chars::EscapeDebug& e, Formatter& f);
};

// Debug of a character: quoted, with the debug escape.
template <>
struct Impl<char32_t, Debug> {
    static Result fmt(const char32_t& c, Formatter& f);
};

// Debug of the escapes and their states: `EscapeUnicode { c: .., state: ..,
// hex_digit_idx: .. }`, `EscapeDefault { state: .. }`, `EscapeDebug(..)`;
// states by variant name, `Char`, `Backslash` and `Unicode` as tuples.
template <>
struct Impl<chars::EscapeUnicodeState, Debug> {
    static Result fmt(const chars::EscapeUnicodeState& s, Formatter& f);
};
template <>
struct Impl<chars::EscapeUnicode, Debug> {
    static Result fmt(const chars::EscapeUnicode& e, Formatter& f);
};
template <>
struct Impl<chars::EscapeDefaultState, Debug> {
    static Result fmt(const chars::EscapeDefaultState& s, Formatter& f);
};
template <>
struct Impl<chars::EscapeDefault, Debug> {
    static Result fmt(const chars::EscapeDefault& e, Formatter& f);
};
template <>
struct Impl<chars::EscapeDebug, Debug> {
    static Result fmt(const chars::EscapeDebug& e, Formatter& f);
};

}  // namespace quon::fmt
