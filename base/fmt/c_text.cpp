/*
 * Formats C++ characters and byte texts by converting them to types that already have formatting:
 * valid UTF-8 becomes a `str`, other bytes a `Utf8Lossy`, and an ASCII `char` a `char32_t`.
 */
#include "base/fmt/c_text.hpp"

#include "base/chars/escape.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/format_args.hpp"
#include "base/fmt/formatter.hpp"
#include "base/fmt/num.hpp"
#include "base/panicking/entry.hpp"
#include "base/slice/slice.hpp"
#include "base/str/escape.hpp"
#include "base/str/lossy.hpp"
#include "base/str/validation.hpp"

namespace quon::fmt {

namespace {
Slice<const u8> as_bytes(const char* bytes, usize len) { return Slice<const u8>(reinterpret_cast<const u8*>(bytes), len); }
}  // namespace

Result display_bytes(const char* bytes, usize len, Formatter& f) {
    // Validation has to come first, because `from_utf8_unchecked` does not check the bytes itself.
    if (text::run_utf8_validation(reinterpret_cast<const u8*>(bytes), len).is_ok()) [[likely]]
        return f.pad(str::from_utf8_unchecked(bytes, len));
    return f.pad_display(text::Utf8Lossy::from_bytes(as_bytes(bytes, len)));
}

Result debug_bytes(const char* bytes, usize len, Formatter& f) {
    return Impl<text::Utf8Lossy, Debug>::fmt(text::Utf8Lossy::from_bytes(as_bytes(bytes, len)), f);
}

Result Impl<char, Display>::fmt(const char& c, Formatter& f) {
    // `char` may be signed: without the cast, 0xE9 could be negative and pass the `< 0x80` test.
    const u8 byte = static_cast<u8>(c);
    return Impl<char32_t, Display>::fmt(byte < 0x80 ? static_cast<char32_t>(byte) : U'\uFFFD', f);
}

Result Impl<char, Debug>::fmt(const char& c, Formatter& f) {
    const u8 byte = static_cast<u8>(c);
    if (byte < 0x80) return Impl<char32_t, Debug>::fmt(static_cast<char32_t>(byte), f);
    // The template supplies the quotes itself; byte 0xE9 gives '\xe9'.
    return f.write_fmt(format_args<"'\\x{:02x}'">(byte));
}

Result Impl<const char*, Display>::fmt(const char* const& s, Formatter& f) {
    // Must precede `strlen`, which has no defined result for a null pointer.
    if (s == nullptr) [[unlikely]]
        panicking::panic("null pointer formatted as a zero-terminated text");
    return display_bytes(s, __builtin_strlen(s), f);
}

}  // namespace quon::fmt
