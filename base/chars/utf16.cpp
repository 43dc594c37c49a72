/*
 * Renders the unpaired-surrogate error as text: Display writes a message with the unit in
 * hexadecimal, Debug a struct with the unit as its field.
 */
#include "base/chars/utf16.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"

namespace quon::fmt {

Result Impl<chars::DecodeUtf16Error, Display>::fmt(const chars::DecodeUtf16Error& e, Formatter& f) {
    // Unit 0xD83D comes out as "d83d", lowercase and without a 0x prefix.
    return f.write_fmt(format_args<"unpaired surrogate found: {:x}">(e.unpaired_surrogate()));
}

Result Impl<chars::DecodeUtf16Error, Debug>::fmt(const chars::DecodeUtf16Error& e, Formatter& f) {
    const u16 code = e.unpaired_surrogate();
    return f.debug_struct("DecodeUtf16Error").field("code", code).finish();
}

}  // namespace quon::fmt
