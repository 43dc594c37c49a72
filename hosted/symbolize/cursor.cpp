/*
 * Decodes LEB128 numbers seven bits per byte, lowest group first, on top of the checked
 * single-byte read.
 */
#include "hosted/symbolize/cursor.hpp"

namespace quon::symbolize {

u64 Cursor::uleb() {
    u64 value = 0;
    for (u32 shift = 0;; shift += 7) {
        const u8 byte = u8_();
        if (failed_) return 0;
        // Nine bytes fill 63 bits, so a tenth may add only bit 63.
        if (shift >= 64 || (shift == 63 && (byte & 0x7e) != 0)) {
            fail();
            return 0;
        }
        value |= static_cast<u64>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

i64 Cursor::sleb() {
    u64 value = 0;
    u32 shift = 0;
    u8 byte = 0;
    do {
        byte = u8_();
        if (failed_ || shift >= 64) {
            fail();
            return 0;
        }
        value |= static_cast<u64>(byte & 0x7f) << shift;
        shift += 7;
    } while ((byte & 0x80) != 0);
    // Bit 0x40 of the last byte is the sign: 0x7f alone gives -1.
    if (shift < 64 && (byte & 0x40) != 0) value |= ~u64{0} << shift;
    return static_cast<i64>(value);
}

}  // namespace quon::symbolize
