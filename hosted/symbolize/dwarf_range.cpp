/*
 * Decodes the address ranges a unit or function covers and appends them to the caller's vector.
 * read_range_list checks the address size, then picks a decoder by DWARF version. Both decoders
 * start from the unit's base address, which entries in the list may replace. Version 5 entries can
 * also name addresses by index, which address_at_index looks up in .debug_addr.
 */
#include "hosted/symbolize/dwarf_range.hpp"

#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/dwarf_constants.hpp"

namespace quon::symbolize::dwarf {

namespace {

u64 read_address(Cursor& c, u8 size) { return size == 4 ? c.u32_le() : c.u64_le(); }

void add(Vec<Range>& out, u64 begin, u64 end) {
    if (begin < end) out.push(Range{begin, end});
}

bool start_at(Cursor& c, Slice<const u8> section, u64 offset) {
    if (offset >= section.len()) return false;
    c.seek(static_cast<usize>(offset));
    return true;
}

bool read_ranges_v4(Slice<const u8> section, u64 offset, const RangeContext& rc, Vec<Range>& out) {
    Cursor c(section);
    if (!start_at(c, section, offset)) return false;
    const u8 size = rc.enc.address_size;
    const u64 selection = size == 4 ? 0xffffffffu : ~u64{0};
    u64 base = rc.base_address;
    for (;;) {
        const u64 begin = read_address(c, size);
        const u64 end = read_address(c, size);
        if (c.failed()) return false;
        if (begin == 0 && end == 0) return true;
        // A begin of all ones at the address size selects a new base. With base 0x1000 the pair
        // (0x10, 0x20) gives [0x1010, 0x1020); after (0xffffffff, 0x8000) in a 4-byte unit the
        // same pair gives [0x8010, 0x8020).
        if (begin == selection) {
            base = end;
            continue;
        }
        add(out, base + begin, base + end);
    }
}

bool read_rnglist(Slice<const u8> section, u64 offset, const RangeContext& rc, Vec<Range>& out) {
    Cursor c(section);
    if (!start_at(c, section, offset)) return false;
    const u8 size = rc.enc.address_size;
    u64 base = rc.base_address;
    for (;;) {
        const u8 kind = c.u8_();
        if (c.failed()) return false;
        u64 a = 0;
        u64 b = 0;
        switch (kind) {
            case DW_RLE_end_of_list:
                return true;
            case DW_RLE_base_addressx:
                if (!address_at_index(rc, c.uleb(), base)) return false;
                break;
            case DW_RLE_startx_endx:
                // `||` evaluates left to right, so the start index is read before the end index,
                // the order they are stored in.
                if (!address_at_index(rc, c.uleb(), a) || !address_at_index(rc, c.uleb(), b)) return false;
                add(out, a, b);
                break;
            case DW_RLE_startx_length:
                if (!address_at_index(rc, c.uleb(), a)) return false;
                b = c.uleb();
                // A sum that wraps is clamped to the top address; left wrapped, the end would lie
                // below the start and add would drop the range.
                add(out, a, a + b < a ? ~u64{0} : a + b);
                break;
            case DW_RLE_offset_pair:
                a = c.uleb();
                b = c.uleb();
                add(out, base + a, base + b);
                break;
            case DW_RLE_base_address:
                base = read_address(c, size);
                break;
            case DW_RLE_start_end:
                a = read_address(c, size);
                b = read_address(c, size);
                add(out, a, b);
                break;
            case DW_RLE_start_length:
                a = read_address(c, size);
                b = c.uleb();
                add(out, a, a + b < a ? ~u64{0} : a + b);
                break;
            default:
                return false;
        }
        // Operands are checked here rather than in each case, so a range from a truncated entry
        // may already be appended when this returns false.
        if (c.failed()) return false;
    }
}

}  // namespace

bool address_at_index(const RangeContext& rc, u64 index, u64& address) {
    const u64 size = rc.enc.address_size;
    // Dividing keeps addr_base + index * size from wrapping. The size must not be zero:
    // read_range_list and Unit::ready admit only 4 and 8.
    if (index > (~u64{0} - rc.addr_base) / size) return false;
    Slice<const u8> entry;
    if (!sub_slice(rc.debug_addr, rc.addr_base + index * size, size, entry)) return false;
    Cursor c(entry);
    address = read_address(c, rc.enc.address_size);
    return !c.failed();
}

bool read_range_list(Slice<const u8> section, u64 offset, const RangeContext& rc, Vec<Range>& out) {
    if (rc.enc.address_size != 4 && rc.enc.address_size != 8) return false;
    return rc.enc.version < 5 ? read_ranges_v4(section, offset, rc, out) : read_rnglist(section, offset, rc, out);
}

bool range_list_offset(Slice<const u8> rnglists, u64 rnglists_base, u64 index, bool offset64, u64& offset) {
    const u64 size = offset64 ? 8 : 4;
    if (index > (~u64{0} - rnglists_base) / size) return false;
    Slice<const u8> entry;
    if (!sub_slice(rnglists, rnglists_base + index * size, size, entry)) return false;
    Cursor c(entry);
    // The stored offset counts from rnglists_base: with 4-byte entries, base 12 and index 2, the
    // entry at 12 + 8 = 20 holding 48 puts the list at 60.
    const u64 relative = offset64 ? c.u64_le() : c.u32_le();
    if (relative > ~u64{0} - rnglists_base) return false;
    offset = rnglists_base + relative;
    return true;
}

}  // namespace quon::symbolize::dwarf
