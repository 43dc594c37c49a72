/*
 * Reads one attribute value according to its form and sorts it into a kind that tells the caller
 * how to resolve the number: as an address, an index, or an offset into some section. Values no
 * lookup needs are still consumed, so that the cursor lands on the next attribute. Running out of
 * data is recorded in the cursor, while the boolean result speaks only about the form.
 */
#include "hosted/symbolize/dwarf_form.hpp"

#include "hosted/symbolize/dwarf_constants.hpp"

namespace quon::symbolize::dwarf {

namespace {

// DW_FORM_indirect names the form in the data; a chain of them ends here.
constexpr int MAX_INDIRECT = 4;

u64 read_offset(Cursor& c, const Encoding& enc) { return enc.offset64 ? c.u64_le() : c.u32_le(); }

// Little-endian read of a width known only at run time. A width with no case here is stepped over
// and reads as 0, which keeps the cursor in place for the next value.
u64 read_sized(Cursor& c, usize size) {
    switch (size) {
        case 1:
            return c.u8_();
        case 2:
            return c.u16_le();
        case 3: {
            // A separate statement fixes the order of the two reads, which the operands of | would
            // leave open. Bytes 01 02 03 give 0x0201, then 0x030201.
            const u64 low = c.u16_le();
            return low | static_cast<u64>(c.u8_()) << 16;
        }
        case 4:
            return c.u32_le();
        case 8:
            return c.u64_le();
        default:
            c.skip(size);
            return 0;
    }
}

bool read_value(Cursor& c, u64 form, i64 implicit, const Encoding& enc, AttrValue& out, int depth) {
    using K = AttrValue::Kind;
    // Forms that are only skipped return without setting anything, so this reset is what makes
    // them Kind::Other.
    out = AttrValue{};
    auto set = [&](K kind, u64 number) {
        out.kind = kind;
        out.number = number;
        return true;
    };
    auto skip_block = [&](u64 length) {
        // Asking for one byte more than remains makes skip() fail. Casting an oversized length
        // directly could cut it down to a small, valid-looking count where usize is narrower than
        // 64 bits.
        c.skip(length > c.remaining() ? c.remaining() + 1 : static_cast<usize>(length));
        return true;
    };
    switch (form) {
        case DW_FORM_addr:
            return set(K::Address, read_sized(c, enc.address_size));
        case DW_FORM_addrx:
        case DW_FORM_GNU_addr_index:
            return set(K::AddressIndex, c.uleb());
        case DW_FORM_addrx1:
            return set(K::AddressIndex, read_sized(c, 1));
        case DW_FORM_addrx2:
            return set(K::AddressIndex, read_sized(c, 2));
        case DW_FORM_addrx3:
            return set(K::AddressIndex, read_sized(c, 3));
        case DW_FORM_addrx4:
            return set(K::AddressIndex, read_sized(c, 4));
        case DW_FORM_data1:
        case DW_FORM_flag:
            return set(K::Constant, read_sized(c, 1));
        case DW_FORM_data2:
            return set(K::Constant, read_sized(c, 2));
        case DW_FORM_data4:
            return set(K::Constant, read_sized(c, 4));
        case DW_FORM_data8:
            return set(K::Constant, read_sized(c, 8));
        case DW_FORM_udata:
            return set(K::Constant, c.uleb());
        case DW_FORM_sdata:
            // The sign survives as two's complement: -1 becomes all ones, and a cast back to i64
            // restores it.
            return set(K::Constant, static_cast<u64>(c.sleb()));
        case DW_FORM_implicit_const:
            // The entry holds no bytes for this form; the value came with the abbreviation.
            return set(K::Constant, static_cast<u64>(implicit));
        case DW_FORM_flag_present:
            // The attribute's presence is the value, so nothing is read.
            return set(K::Constant, 1);
        case DW_FORM_string:
            out.kind = K::String;
            out.bytes = c.c_string();
            return true;
        case DW_FORM_strp:
            return set(K::StrOffset, read_offset(c, enc));
        case DW_FORM_line_strp:
            return set(K::LineStrOffset, read_offset(c, enc));
        case DW_FORM_strx:
        case DW_FORM_GNU_str_index:
            return set(K::StrIndex, c.uleb());
        case DW_FORM_strx1:
            return set(K::StrIndex, read_sized(c, 1));
        case DW_FORM_strx2:
            return set(K::StrIndex, read_sized(c, 2));
        case DW_FORM_strx3:
            return set(K::StrIndex, read_sized(c, 3));
        case DW_FORM_strx4:
            return set(K::StrIndex, read_sized(c, 4));
        case DW_FORM_ref1:
            return set(K::UnitRef, read_sized(c, 1));
        case DW_FORM_ref2:
            return set(K::UnitRef, read_sized(c, 2));
        case DW_FORM_ref4:
            return set(K::UnitRef, read_sized(c, 4));
        case DW_FORM_ref8:
            return set(K::UnitRef, read_sized(c, 8));
        case DW_FORM_ref_udata:
            return set(K::UnitRef, c.uleb());
        case DW_FORM_ref_addr:
            // Version 2 wrote these with the size of an address.
            return set(K::InfoRef, enc.version <= 2 ? read_sized(c, enc.address_size) : read_offset(c, enc));
        case DW_FORM_sec_offset:
            return set(K::SecOffset, read_offset(c, enc));
        case DW_FORM_rnglistx:
            return set(K::RangeListIndex, c.uleb());
        case DW_FORM_loclistx:
            (void)c.uleb();
            return true;
        case DW_FORM_strp_sup:
        case DW_FORM_GNU_ref_alt:
        case DW_FORM_GNU_strp_alt:
            (void)read_offset(c, enc);
            return true;
        case DW_FORM_ref_sup4:
            c.skip(4);
            return true;
        case DW_FORM_ref_sig8:
        case DW_FORM_ref_sup8:
            c.skip(8);
            return true;
        case DW_FORM_data16:
            c.skip(16);
            return true;
        case DW_FORM_block1:
            return skip_block(c.u8_());
        case DW_FORM_block2:
            return skip_block(c.u16_le());
        case DW_FORM_block4:
            return skip_block(c.u32_le());
        case DW_FORM_block:
        case DW_FORM_exprloc:
            return skip_block(c.uleb());
        case DW_FORM_indirect: {
            const u64 actual = c.uleb();
            // Four indirections in a row are followed and a fifth is refused, which bounds the
            // recursion on damaged data. An implicit constant cannot be reached this way, as its
            // value would have to come from the abbreviation.
            if (depth >= MAX_INDIRECT || actual == DW_FORM_implicit_const) return false;
            return read_value(c, actual, 0, enc, out, depth + 1);
        }
        default:
            return false;
    }
}

}  // namespace

// True does not mean the value was complete: a DW_FORM_data4 with two bytes left returns true with
// number 0, and only c.failed() shows it. Check the cursor before relying on `out`.
bool read_attr_value(Cursor& c, u64 form, i64 implicit, const Encoding& enc, AttrValue& out) {
    return read_value(c, form, implicit, enc, out, 0);
}

}  // namespace quon::symbolize::dwarf
