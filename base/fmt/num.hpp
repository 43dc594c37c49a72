// Formatting functions of the integer types and of raw pointers.
//
// Every integer type supports Display, Debug, Binary, Octal, LowerHex,
// UpperHex, LowerExp and UpperExp; raw pointers support Pointer and Debug.
// The inline specialisations widen the value and call one shared routine per
// form: 64 bits and narrower share the 64-bit routines, the 128-bit types have
// their own.
#pragma once

#include "base/core/traits.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"

namespace quon::fmt {

// The integer types that format as numbers (not bool, not the character types).
template <class T>
concept Integer = std::is_integral_v<T> && !__is_same(T, bool) && !__is_same(T, char) &&
                  !__is_same(T, wchar_t) && !__is_same(T, char8_t) && !__is_same(T, char16_t) &&
                  !__is_same(T, char32_t);

namespace num {

enum class Radix : u8 { Binary, Octal, LowerHex, UpperHex };

// Decimal digits of a magnitude, signed through `pad_integral`.
Result fmt_u64(u64 magnitude, bool is_nonnegative, Formatter& f);
Result fmt_u128(u128 magnitude, bool is_nonnegative, Formatter& f);
// Digits of a bit pattern in the given radix; never a minus sign.
Result fmt_radix_u64(u64 bits, Radix radix, Formatter& f);
Result fmt_radix_u128(u128 bits, Radix radix, Formatter& f);
// Scientific notation ("e" or "E" when `upper`).
Result exp_u64(u64 magnitude, bool is_nonnegative, bool upper, Formatter& f);
Result exp_u128(u128 magnitude, bool is_nonnegative, bool upper, Formatter& f);
// "0x" and the lower-case hexadecimal address.
Result fmt_pointer(const void* pointer, Formatter& f);

template <Integer T>
constexpr bool is_wide = sizeof(T) > 8;

// Sign and magnitude of a value, widened to the working width W.
template <class W, Integer T>
constexpr W magnitude(T v) {
    if constexpr (std::is_signed_v<T>) {
        W bits = static_cast<W>(v);  // sign-extends
        return v < 0 ? static_cast<W>(0) - bits : bits;
    } else {
        return static_cast<W>(v);
    }
}

// The bit pattern at the type's own width, zero-extended.
template <class W, Integer T>
constexpr W bit_pattern(T v) {
    return static_cast<W>(static_cast<std::make_unsigned_t<T>>(v));
}

template <Integer T>
Result decimal(T v, Formatter& f) {
    if constexpr (is_wide<T>)
        return fmt_u128(magnitude<u128>(v), v >= 0, f);
    else
        return fmt_u64(magnitude<u64>(v), v >= 0, f);
}
template <Integer T>
Result radix(T v, Radix r, Formatter& f) {
    if constexpr (is_wide<T>)
        return fmt_radix_u128(bit_pattern<u128>(v), r, f);
    else
        return fmt_radix_u64(bit_pattern<u64>(v), r, f);
}
template <Integer T>
Result exponent(T v, bool upper, Formatter& f) {
    if constexpr (is_wide<T>)
        return exp_u128(magnitude<u128>(v), v >= 0, upper, f);
    else
        return exp_u64(magnitude<u64>(v), v >= 0, upper, f);
}
// Debug: hexadecimal under the debug-hex flags, decimal otherwise.
Result debug_u64(u64 magnitude, u64 bits, bool is_nonnegative, Formatter& f);
Result debug_u128(u128 magnitude, u128 bits, bool is_nonnegative, Formatter& f);

}  // namespace num

template <Integer T>
struct Impl<T, Display> {
    static Result fmt(const T& v, Formatter& f) { return num::decimal(v, f); }
};
template <Integer T>
struct Impl<T, Debug> {
    static Result fmt(const T& v, Formatter& f) {
        if constexpr (num::is_wide<T>)
            return num::debug_u128(num::magnitude<u128>(v), num::bit_pattern<u128>(v), v >= 0, f);
        else
            return num::debug_u64(num::magnitude<u64>(v), num::bit_pattern<u64>(v), v >= 0, f);
    }
};
template <Integer T>
struct Impl<T, Binary> {
    static Result fmt(const T& v, Formatter& f) { return num::radix(v, num::Radix::Binary, f); }
};
template <Integer T>
struct Impl<T, Octal> {
    static Result fmt(const T& v, Formatter& f) { return num::radix(v, num::Radix::Octal, f); }
};
template <Integer T>
struct Impl<T, LowerHex> {
    static Result fmt(const T& v, Formatter& f) { return num::radix(v, num::Radix::LowerHex, f); }
};
template <Integer T>
struct Impl<T, UpperHex> {
    static Result fmt(const T& v, Formatter& f) { return num::radix(v, num::Radix::UpperHex, f); }
};
template <Integer T>
struct Impl<T, LowerExp> {
    static Result fmt(const T& v, Formatter& f) { return num::exponent(v, false, f); }
};
template <Integer T>
struct Impl<T, UpperExp> {
    static Result fmt(const T& v, Formatter& f) { return num::exponent(v, true, f); }
};

template <class T>
struct Impl<T*, Pointer> {
    static Result fmt(T* const& p, Formatter& f) { return num::fmt_pointer(p, f); }
};
template <class T>
struct Impl<T*, Debug> {
    static Result fmt(T* const& p, Formatter& f) { return num::fmt_pointer(p, f); }
};

}  // namespace quon::fmt
