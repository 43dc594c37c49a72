// The errors of building C strings from bytes, with their fixed texts.
//
//   NulError                a 0 byte where none may be; hands the input back
//   FromBytesWithNulError   borrowed bytes that are not exactly one C string
//   FromVecWithNulError     the same for an owned vector, handed back
//
// (`IntoStringError`, which holds a `CString`, is declared with it.)
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"
#include "heap/error/error.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/io/error.hpp"

namespace quon::ffi {

// Data for a C string held a 0 byte: the position of the first one and the
// whole input, handed back to the caller.
class NulError final : public error::ErrorOf<NulError> {
public:
    NulError(usize position, Vec<u8>&& bytes) : position_(position), bytes_(static_cast<Vec<u8>&&>(bytes)) {}

    usize nul_position() const { return position_; }
    Slice<const u8> bytes() const { return bytes_.as_slice(); }
    Vec<u8> into_vec() && { return static_cast<Vec<u8>&&>(bytes_); }

    // "nul byte found in data"
    str description() const override;
    // "nul byte found in provided data at position: {}"
    fmt::Result display(fmt::Formatter& f) const override;
    // NulError(1, [97, 0, 98])
    fmt::Result debug(fmt::Formatter& f) const override;

    friend bool operator==(const NulError& a, const NulError& b) {
        return a.position_ == b.position_ && a.bytes_ == b.bytes_;
    }

private:
    usize position_;
    Vec<u8> bytes_;
};

// Why bytes are not one C string: a 0 byte before the last one, or no 0 byte
// at the end.
class FromBytesWithNulErrorKind {
public:
    enum class Tag : u8 { InteriorNul, NotNulTerminated };

    static FromBytesWithNulErrorKind interior_nul(usize position) { return {Tag::InteriorNul, position}; }
    static FromBytesWithNulErrorKind not_nul_terminated() { return {Tag::NotNulTerminated, 0}; }

    Tag tag() const { return tag_; }
    // The position of the first 0 byte, for `InteriorNul`.
    usize position() const { return position_; }

    friend bool operator==(const FromBytesWithNulErrorKind& a, const FromBytesWithNulErrorKind& b) {
        return a.tag_ == b.tag_ && a.position_ == b.position_;
    }

private:
    FromBytesWithNulErrorKind(Tag tag, usize position) : tag_(tag), position_(position) {}

    Tag tag_;
    usize position_;  // 0 for NotNulTerminated
};

class FromBytesWithNulError final : public error::ErrorOf<FromBytesWithNulError> {
public:
    explicit FromBytesWithNulError(FromBytesWithNulErrorKind kind) : kind_(kind) {}

    const FromBytesWithNulErrorKind& kind() const { return kind_; }

    // "data provided contains an interior nul byte" or "data provided is not
    // nul terminated".
    str description() const override;
    // The description, then " at byte pos {}" for an interior 0 byte.
    fmt::Result display(fmt::Formatter& f) const override;
    // FromBytesWithNulError { kind: InteriorNul(1) }
    fmt::Result debug(fmt::Formatter& f) const override;

    friend bool operator==(const FromBytesWithNulError& a, const FromBytesWithNulError& b) {
        return a.kind_ == b.kind_;
    }

private:
    FromBytesWithNulErrorKind kind_;
};

// Has Display and Debug only; it is not an error object.
class FromVecWithNulError {
public:
    FromVecWithNulError(FromBytesWithNulErrorKind kind, Vec<u8>&& bytes)
        : error_kind_(kind), bytes_(static_cast<Vec<u8>&&>(bytes)) {}

    const FromBytesWithNulErrorKind& kind() const { return error_kind_; }
    Slice<const u8> as_bytes() const { return bytes_.as_slice(); }
    Vec<u8> into_bytes() && { return static_cast<Vec<u8>&&>(bytes_); }

    friend bool operator==(const FromVecWithNulError& a, const FromVecWithNulError& b) {
        return a.error_kind_ == b.error_kind_ && a.bytes_ == b.bytes_;
    }

private:
    FromBytesWithNulErrorKind error_kind_;
    Vec<u8> bytes_;
};

}  // namespace quon::ffi

namespace quon::io {

// The error of handing text with a 0 byte to the operating system: kind
// `InvalidInput`, the owned message "data provided contains a nul byte". The
// `NulError`'s vector is released.
[[nodiscard]] Error from(ffi::NulError error);

}  // namespace quon::io

namespace quon::fmt {

// InteriorNul(3) or NotNulTerminated.
template <>
struct Impl<ffi::FromBytesWithNulErrorKind, Debug> {
    static Result fmt(const ffi::FromBytesWithNulErrorKind& k, Formatter& f);
};
// "data provided contains an interior nul byte at pos {}" or "data provided
// is not nul terminated".
template <>
struct Impl<ffi::FromVecWithNulError, Display> {
    static Result fmt(const ffi::FromVecWithNulError& e, Formatter& f);
};
// FromVecWithNulError { error_kind: .., bytes: [..] }
template <>
struct Impl<ffi::FromVecWithNulError, Debug> {
    static Result fmt(const ffi::FromVecWithNulError& e, Formatter& f);
};

}  // namespace quon::fmt
