// UTF-8 validation: the rule that makes bytes a `str`, and its error.
//
// Well-formed UTF-8 is exactly the byte sequences of this table (first byte,
// then the allowed range of each following byte):
//
//     00..7F
//     C2..DF  80..BF
//     E0      A0..BF  80..BF
//     E1..EC  80..BF  80..BF
//     ED      80..9F  80..BF
//     EE..EF  80..BF  80..BF
//     F0      90..BF  80..BF  80..BF
//     F1..F3  80..BF  80..BF  80..BF
//     F4      80..8F  80..BF  80..BF
//
// which excludes overlong forms, the surrogates U+D800..U+DFFF and values
// above U+10FFFF.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"

namespace quon::text {

// The length of the sequence each first byte starts; 0 where a byte cannot
// start one (continuation bytes, C0, C1, F5..FF).
extern const u8 UTF8_CHAR_WIDTH[256];

inline usize utf8_char_width(u8 first) { return UTF8_CHAR_WIDTH[first]; }

// Why bytes are not UTF-8: the longest valid prefix, and the length of the
// invalid sequence after it (1 to 3), or none when the input ends inside a
// sequence that was valid so far (more input might complete it).
class Utf8Error {
public:
    constexpr Utf8Error(usize valid_up_to, Option<u8> error_len)
        : valid_up_to_(valid_up_to), error_len_(error_len) {}

    constexpr usize valid_up_to() const { return valid_up_to_; }
    constexpr Option<u8> error_len() const { return error_len_; }

    friend constexpr bool operator==(const Utf8Error& a, const Utf8Error& b) {
        return a.valid_up_to_ == b.valid_up_to_ && a.error_len_ == b.error_len_;
    }

private:
    usize valid_up_to_;
    Option<u8> error_len_;
};

// The error interface's description of every `Utf8Error`.
inline str description(const Utf8Error&) { return "invalid utf-8: corrupt contents"; }

// Checks that `bytes` are well-formed UTF-8; never allocates.
Result<Unit, Utf8Error> run_utf8_validation(const u8* bytes, usize len);

// The same bytes as a `str`, or why they are not UTF-8.
inline Result<str, Utf8Error> from_utf8(Slice<const u8> bytes) {
    Result<Unit, Utf8Error> r = run_utf8_validation(bytes.data(), bytes.len());
    if (r.is_err()) return Err(r.error());
    return Ok(str::from_utf8_unchecked(bytes.data(), bytes.len()));
}
// The mutable form: the bytes stay the caller's to change, as long as they
// stay UTF-8.
inline Result<str, Utf8Error> from_utf8_mut(Slice<u8> bytes) { return from_utf8(Slice<const u8>(bytes)); }

namespace detail {
template <class T>
struct Utf8Check {
    static Result<str, Utf8Error> run(const T& t) {
        return from_utf8(Slice<const u8>(reinterpret_cast<const u8*>(t.data()), static_cast<usize>(t.size())));
    }
};
}  // namespace detail

}  // namespace quon::text

namespace quon::fmt {

// "invalid utf-8 sequence of {n} bytes from index {valid_up_to}", or
// "incomplete utf-8 byte sequence from index {valid_up_to}".
template <>
struct Impl<text::Utf8Error, Display> {
    static Result fmt(const text::Utf8Error& e, Formatter& f);
};
// `Utf8Error { valid_up_to: 2, error_len: Some(1) }`.
template <>
struct Impl<text::Utf8Error, Debug> {
    static Result fmt(const text::Utf8Error& e, Formatter& f);
};

}  // namespace quon::fmt
