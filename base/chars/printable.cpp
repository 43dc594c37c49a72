// The printable test over its generated tables.
//
// Planes 0 and 1 each have three tables: the single non-printable code points
// (low bytes grouped under their high byte) and the lengths of the ranges of
// 16-bit values that alternate between printable and not, starting printable
// at 0. Beyond plane 1 the few non-printable ranges are listed explicitly.
#include "base/chars/printable.hpp"

#include "base/chars/printable_tables.inc"

namespace quon::chars {

namespace {

template <usize U, usize L, usize R>
bool check(u32 x, const u8 (&singleton_uppers)[U][2], const u8 (&singleton_lowers)[L], const u8 (&ranges)[R]) {
    const u32 upper = x >> 8;
    const u8 lower = static_cast<u8>(x);
    usize start = 0;
    for (const auto& pair : singleton_uppers) {
        const usize end = start + pair[1];
        if (pair[0] == upper) {
            for (usize i = start; i < end; ++i)
                if (singleton_lowers[i] == lower) return false;
            break;  // the high bytes are distinct: no later pair can match
        }
        if (pair[0] > upper) break;
        start = end;
    }

    i32 rest = static_cast<i32>(x);
    bool printable = true;
    for (usize i = 0; i < R;) {
        i32 len = ranges[i++];
        if (len & 0x80) len = ((len & 0x7F) << 8) | ranges[i++];
        rest -= len;
        if (rest < 0) break;
        printable = !printable;
    }
    return printable;
}

}  // namespace

bool is_printable(char32_t c) {
    using namespace printable_tables;
    const u32 v = static_cast<u32>(c);
    if (v < 0x80) return v >= 0x20 && v < 0x7F;
    if (v < 0x10000) return check(v, PRINTABLE_SINGLETONS_UPPER_0, PRINTABLE_SINGLETONS_LOWER_0, PRINTABLE_RANGES_0);
    if (v < 0x20000)
        return check(v & 0xFFFF, PRINTABLE_SINGLETONS_UPPER_1, PRINTABLE_SINGLETONS_LOWER_1, PRINTABLE_RANGES_1);
    for (const auto& range : NOT_PRINTABLE_BEYOND_PLANE_1)
        if (v >= range[0] && v <= range[1]) return false;
    return v < PRINTABLE_END;
}

}  // namespace quon::chars
