// The errors of the checked `String` constructors.
#pragma once

#include "base/fmt/argument.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"
#include "base/str/validation.hpp"
#include "heap/vec/vec.hpp"

namespace quon {

class FromUtf8Error;
template <>
struct fmt::Impl<FromUtf8Error, fmt::Debug>;

// Bytes that are not UTF-8, handed back intact with the reason.
class FromUtf8Error {
public:
    FromUtf8Error(Vec<u8>&& bytes, text::Utf8Error error) : bytes_(static_cast<Vec<u8>&&>(bytes)), error_(error) {}

    Slice<const u8> as_bytes() const { return bytes_.as_slice(); }
    // Gives the vector back, exactly as it was handed in.
    Vec<u8> into_bytes() && { return static_cast<Vec<u8>&&>(bytes_); }
    text::Utf8Error utf8_error() const { return error_; }

    friend bool operator==(const FromUtf8Error& a, const FromUtf8Error& b) {
        return a.bytes_ == b.bytes_ && a.error_ == b.error_;
    }

private:
    friend struct fmt::Impl<FromUtf8Error, fmt::Debug>;

    Vec<u8> bytes_;
    text::Utf8Error error_;
};

inline str description(const FromUtf8Error&) { return "invalid utf-8"; }

// UTF-16 units with a lone surrogate.
struct FromUtf16Error {
    Unit _priv;
    friend constexpr bool operator==(FromUtf16Error, FromUtf16Error) { return true; }
};

inline str description(const FromUtf16Error&) { return "invalid utf-16"; }

}  // namespace quon

namespace quon::fmt {

// The text of its `Utf8Error`.
template <>
struct Impl<FromUtf8Error, Display> {
    static Result fmt(const FromUtf8Error& e, Formatter& f);
};
// `FromUtf8Error { bytes: [..], error: Utf8Error { .. } }`.
template <>
struct Impl<FromUtf8Error, Debug> {
    static Result fmt(const FromUtf8Error& e, Formatter& f);
};
// "invalid utf-16: lone surrogate found".
template <>
struct Impl<FromUtf16Error, Display> {
    static Result fmt(const FromUtf16Error& e, Formatter& f);
};
// `FromUtf16Error(())`.
template <>
struct Impl<FromUtf16Error, Debug> {
    static Result fmt(const FromUtf16Error& e, Formatter& f);
};

}  // namespace quon::fmt
