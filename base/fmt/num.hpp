// Formatting functions of the integer types and of raw pointers.
//
// Every integer type (8 to 128 bits, signed and unsigned) supports Display,
// Debug, Binary, Octal, LowerHex, UpperHex, LowerExp and UpperExp; raw
// pointers support Pointer and Debug. None of them writes a sign, prefix or
// padding itself: the digits go to `Formatter::pad_integral`, the exponent
// forms to `Formatter::pad_formatted_parts`. Everything is rendered into
// fixed-size stack buffers; nothing allocates.
//
// Types of 64 bits or fewer are widened to 64 bits and share one routine per
// form; the 128-bit types have their own.
#pragma once

#include "base/core/traits.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/formatter.hpp"
#include "base/num/int_traits.hpp"
#include "base/str/str.hpp"

namespace quon::fmt {

// The integer types that format as numbers (not bool, not the character types).
template <class T>
concept Integer = quon::num::Integer<T>;

// The public part of this header is the set of `Impl` specialisations at its
// end. Implementation details (namespace `int_fmt`) follow.

namespace int_fmt {

// The conversions the generic routines use. Narrowing keeps the low bits;
// widening sign-extends a signed type and zero-extends an unsigned one.
template <Integer T>
struct DisplayInt {
    static constexpr T zero() { return T{0}; }
    static constexpr T from_u8(u8 v) { return static_cast<T>(v); }
    static constexpr u8 to_u8(T v) { return static_cast<u8>(v); }
    static constexpr u16 to_u16(T v) { return static_cast<u16>(v); }
    static constexpr u32 to_u32(T v) { return static_cast<u32>(v); }
    static constexpr u64 to_u64(T v) { return static_cast<u64>(v); }
    static constexpr u128 to_u128(T v) { return static_cast<u128>(v); }
};

template <Integer T>
inline constexpr bool is_wide = sizeof(T) > 8;

// Both decimal buffers hold the 39 digits of the largest 128-bit value.
inline constexpr usize DEC_BUF_LEN = 39;

// Decimal digits of a magnitude, signed through `pad_integral`.
Result fmt_u64(u64 magnitude, bool is_nonnegative, Formatter& f);
Result fmt_u128(u128 magnitude, bool is_nonnegative, Formatter& f);

// The text `fmt_u64` writes without a width or `sign_plus`: "-" when not
// nonnegative, then the digits, stored at `out` (room for 21 bytes, all of
// which may be written). Returns its length.
usize write_u64_text(u64 magnitude, bool is_nonnegative, char* out);

// Writes the decimal digits of `n` into `buf` just before `*curr` and moves
// `*curr` back to the first digit. Requires room for 20 digits: panics with
// "assertion failed: *curr > 19" otherwise.
void parse_u64_into(u64 n, char* buf, usize* curr);

// Scientific notation ("e", or "E" when `upper`), precision-aware.
Result exp_u64(u64 magnitude, bool is_nonnegative, bool upper, Formatter& f);
Result exp_u128(u128 magnitude, bool is_nonnegative, bool upper, Formatter& f);

// The radix descriptors (`GenericRadix`): base, the prefix handed to
// `pad_integral`, and `digit`, which maps a digit value to its character and
// panics with "number not in the range 0..={max}: {x}" for a value above the
// largest digit.
[[noreturn, gnu::cold]] void digit_out_of_range(u8 max, u8 x);

template <u8 Base, u8 Shift, const char* Digits>
struct RadixDescriptor {
    static constexpr u8 BASE = Base;
    static constexpr u8 SHIFT = Shift;  // bits per digit
    static constexpr u8 MAX_DIGIT = Base - 1;

    static constexpr u8 digit(u8 x) {
        if (x > MAX_DIGIT) [[unlikely]]
            digit_out_of_range(MAX_DIGIT, x);
        return static_cast<u8>(Digits[x]);
    }
};

inline constexpr char LOWER_DIGITS[] = "0123456789abcdef";
inline constexpr char UPPER_DIGITS[] = "0123456789ABCDEF";

struct Binary : RadixDescriptor<2, 1, LOWER_DIGITS> {
    static constexpr str PREFIX = "0b";
};
struct Octal : RadixDescriptor<8, 3, LOWER_DIGITS> {
    static constexpr str PREFIX = "0o";
};
struct LowerHex : RadixDescriptor<16, 4, LOWER_DIGITS> {
    static constexpr str PREFIX = "0x";
};
// Upper-case digits, but the same lower-case prefix as `LowerHex`.
struct UpperHex : RadixDescriptor<16, 4, UPPER_DIGITS> {
    static constexpr str PREFIX = "0x";
};

template <class R>
concept GenericRadix = requires(u8 x) {
    { R::digit(x) } -> std::same_as<u8>;
    { R::PREFIX } -> std::convertible_to<str>;
    R::SHIFT;
};

// Digits of a bit pattern (zero-extended from the type's own width); never a
// minus sign. Instantiated for the four descriptors.
template <GenericRadix R>
Result fmt_radix_u64(u64 bits, Formatter& f);
template <GenericRadix R>
Result fmt_radix_u128(u128 bits, Formatter& f);

// "0x" and the lower-case hexadecimal address; under `alternate` zero-padded
// to 18 characters unless a width is set. Width and flags are restored.
Result fmt_pointer(usize address, Formatter& f);

// A value at the working width W (u64 or u128), through `DisplayInt`.
template <class W, Integer T>
constexpr W widen(T v) {
    if constexpr (sizeof(W) == 8)
        return DisplayInt<T>::to_u64(v);
    else
        return DisplayInt<T>::to_u128(v);
}

// Sign and magnitude of a value at the working width W: the magnitude is the
// two's-complement negation in W, so the most negative value is exact.
template <class W, Integer T>
constexpr W magnitude(T v) {
    const W bits = widen<W>(v);  // sign-extends
    if constexpr (quon::num::is_signed<T>)
        return v < 0 ? static_cast<W>(W{0} - bits) : bits;
    else
        return bits;
}
template <Integer T>
constexpr bool is_nonnegative(T v) {
    if constexpr (quon::num::is_signed<T>)
        return v >= 0;
    else
        return true;
}

// The bit pattern at the type's own width, zero-extended to W.
template <class W, Integer T>
constexpr W bit_pattern(T v) {
    return widen<W>(static_cast<quon::num::Unsigned<T>>(v));
}

template <GenericRadix R, Integer T>
Result radix(T v, Formatter& f) {
    if constexpr (is_wide<T>)
        return fmt_radix_u128<R>(bit_pattern<u128>(v), f);
    else
        return fmt_radix_u64<R>(bit_pattern<u64>(v), f);
}

template <Integer T>
Result exponent(T v, bool upper, Formatter& f) {
    if constexpr (is_wide<T>)
        return exp_u128(magnitude<u128>(v), is_nonnegative(v), upper, f);
    else
        return exp_u64(magnitude<u64>(v), is_nonnegative(v), upper, f);
}

}  // namespace int_fmt

template <Integer T>
struct Impl<T, Display> {
    static Result fmt(const T& v, Formatter& f) {
        if constexpr (int_fmt::is_wide<T>)
            return int_fmt::fmt_u128(int_fmt::magnitude<u128>(v), int_fmt::is_nonnegative(v), f);
        else
            return int_fmt::fmt_u64(int_fmt::magnitude<u64>(v), int_fmt::is_nonnegative(v), f);
    }
};
template <Integer T>
struct Impl<T, Binary> {
    static Result fmt(const T& v, Formatter& f) { return int_fmt::radix<int_fmt::Binary>(v, f); }
};
template <Integer T>
struct Impl<T, Octal> {
    static Result fmt(const T& v, Formatter& f) { return int_fmt::radix<int_fmt::Octal>(v, f); }
};
template <Integer T>
struct Impl<T, LowerHex> {
    static Result fmt(const T& v, Formatter& f) { return int_fmt::radix<int_fmt::LowerHex>(v, f); }
};
template <Integer T>
struct Impl<T, UpperHex> {
    static Result fmt(const T& v, Formatter& f) { return int_fmt::radix<int_fmt::UpperHex>(v, f); }
};
template <Integer T>
struct Impl<T, LowerExp> {
    static Result fmt(const T& v, Formatter& f) { return int_fmt::exponent(v, false, f); }
};
template <Integer T>
struct Impl<T, UpperExp> {
    static Result fmt(const T& v, Formatter& f) { return int_fmt::exponent(v, true, f); }
};
// Hexadecimal under the debug-hex flags (lower-case tested first), decimal otherwise.
template <Integer T>
struct Impl<T, Debug> {
    static Result fmt(const T& v, Formatter& f) {
        if (f.debug_lower_hex()) return Impl<T, LowerHex>::fmt(v, f);
        if (f.debug_upper_hex()) return Impl<T, UpperHex>::fmt(v, f);
        return Impl<T, Display>::fmt(v, f);
    }
};

// Object and function pointers alike.
template <class T>
struct Impl<T*, Pointer> {
    static Result fmt(T* const& p, Formatter& f) { return int_fmt::fmt_pointer(reinterpret_cast<usize>(p), f); }
};
template <class T>
struct Impl<T*, Debug> {
    static Result fmt(T* const& p, Formatter& f) { return int_fmt::fmt_pointer(reinterpret_cast<usize>(p), f); }
};

}  // namespace quon::fmt
