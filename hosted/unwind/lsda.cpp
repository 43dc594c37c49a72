/*
 * Decodes a frame's exception table to tell which landing pad, if any, serves the current
 * instruction. `find_eh_action` walks the header and then the call-site records with one
 * `DwarfReader`, whose cursor each read advances, so fields must be read in table order even when
 * their values are not needed. `read_encoded_pointer` turns each encoded field into a number or
 * address, and its errors end the lookup.
 */
#include "hosted/unwind/lsda.hpp"

namespace quon::unwind {

u64 DwarfReader::read_uleb128() {
    u64 result = 0;
    u32 shift = 0;
    u8 byte;
    do {
        byte = read<u8>();
        // Low groups come first: bytes 0x90 0x01 give 0x10 + (1 << 7) = 144. Shifting by 64 or
        // more would be undefined, so the bits of overlong input are dropped while its bytes are
        // still consumed.
        if (shift < 64) result |= static_cast<u64>(byte & 0x7F) << shift;
        shift += 7;
    } while ((byte & 0x80) != 0);
    return result;
}

i64 DwarfReader::read_sleb128() {
    u64 result = 0;
    u32 shift = 0;
    u8 byte;
    do {
        byte = read<u8>();
        if (shift < 64) result |= static_cast<u64>(byte & 0x7F) << shift;
        shift += 7;
    } while ((byte & 0x80) != 0);
    // Bit 6 of the last byte is the sign. For 0x80 0x7F, result is 0x3F80 and shift is 14; filling
    // the bits from 14 up gives -128.
    if (shift < 64 && (byte & 0x40) != 0) result |= ~u64{0} << shift;
    return static_cast<i64>(result);
}

void DwarfReader::align_to(usize align) {
    const usize address = reinterpret_cast<usize>(ptr_);
    // Rounds up, leaving an aligned cursor in place: at 0x1003 with align 8 the target is 0x1008,
    // so it moves by 5.
    ptr_ += ((address + align - 1) & ~(align - 1)) - address;
}

Result<usize, LsdaError> read_encoded_pointer(DwarfReader& reader, const UnwindFrameInfo& info, u8 encoding) {
    if (encoding == DW_EH_PE_omit) return Err(LsdaError{});

    // Must come before the switches, which would split 0x50 into format 0 and a base they reject.
    if (encoding == DW_EH_PE_aligned) {
        reader.align_to(sizeof(usize));
        return Ok(static_cast<usize>(reader.read<u64>()));
    }

    // Taken before the read moves the cursor, since pc-relative values count from their own first
    // byte.
    const usize value_address = reinterpret_cast<usize>(reader.position());
    usize value;
    switch (encoding & 0x0F) {
        case DW_EH_PE_absptr:
        case DW_EH_PE_udata8:
            value = static_cast<usize>(reader.read<u64>());
            break;
        case DW_EH_PE_uleb128:
            value = static_cast<usize>(reader.read_uleb128());
            break;
        case DW_EH_PE_udata2:
            value = reader.read<u16>();
            break;
        case DW_EH_PE_udata4:
            value = reader.read<u32>();
            break;
        case DW_EH_PE_sleb128:
            value = static_cast<usize>(reader.read_sleb128());
            break;
        case DW_EH_PE_sdata2:
            value = static_cast<usize>(static_cast<i64>(reader.read<i16>()));
            break;
        case DW_EH_PE_sdata4:
            // Widened through i64 to keep the sign: -16 becomes 0xFFFFFFFFFFFFFFF0, and adding a
            // base of 0x2000 wraps round to 0x1FF0.
            value = static_cast<usize>(static_cast<i64>(reader.read<i32>()));
            break;
        case DW_EH_PE_sdata8:
            value = static_cast<usize>(reader.read<i64>());
            break;
        default:
            return Err(LsdaError{});
    }

    usize base;
    switch (encoding & 0x70) {
        case DW_EH_PE_absptr:
            base = 0;
            break;
        case DW_EH_PE_pcrel:
            base = value_address;
            break;
        case DW_EH_PE_textrel:
            base = info.get_text_start();
            break;
        case DW_EH_PE_datarel:
            base = info.get_data_start();
            break;
        case DW_EH_PE_funcrel:
            if (info.func_start == 0) return Err(LsdaError{});
            base = info.func_start;
            break;
        default:
            return Err(LsdaError{});
    }
    value += base;  // unsigned: wraps

    // Here the sum is the address of a word that holds the real value, so the base has to be added
    // before this load.
    if ((encoding & DW_EH_PE_indirect) != 0) {
        u64 target;
        mem::copy(&target, reinterpret_cast<const void*>(value), sizeof target);
        value = static_cast<usize>(target);
    }
    return Ok(value);
}

Result<LsdaAction, LsdaError> find_eh_action(const u8* lsda, const UnwindFrameInfo& info) {
    if (lsda == nullptr) return Ok(LsdaAction::no_action());

    DwarfReader reader(lsda);
    const u8 start_encoding = reader.read<u8>();
    usize lpad_base = info.func_start;
    if (start_encoding != DW_EH_PE_omit) {
        Result<usize, LsdaError> base = read_encoded_pointer(reader, info, start_encoding);
        if (base.is_err()) return Err(LsdaError{});
        lpad_base = base.value();
    }

    const u8 ttype_encoding = reader.read<u8>();
    // Read just to step over it; the type table is not consulted.
    if (ttype_encoding != DW_EH_PE_omit) (void)reader.read_uleb128();

    const u8 call_site_encoding = reader.read<u8>();
    const u64 call_site_table_length = reader.read_uleb128();
    // The action table begins where the call-site records end, so its address also bounds the
    // loop.
    const u8* const action_table = reader.position() + call_site_table_length;

    while (reader.position() < action_table) {
        Result<usize, LsdaError> start = read_encoded_pointer(reader, info, call_site_encoding);
        if (start.is_err()) return Err(LsdaError{});
        Result<usize, LsdaError> length = read_encoded_pointer(reader, info, call_site_encoding);
        if (length.is_err()) return Err(LsdaError{});
        Result<usize, LsdaError> lpad = read_encoded_pointer(reader, info, call_site_encoding);
        if (lpad.is_err()) return Err(LsdaError{});
        const u64 action = reader.read_uleb128();

        const usize record_start = info.func_start + start.value();
        // The records are sorted by start: none further on can cover ip.
        if (info.ip < record_start) break;
        // The range is half-open. With the function at 0x1000, start 4 and length 2, it covers
        // 0x1004 and 0x1005, but not 0x1006.
        if (info.ip < record_start + length.value()) {
            // Tested before `lpad_base` is added, as the sum would hide the zero that means no
            // landing pad.
            if (lpad.value() == 0) return Ok(LsdaAction::no_action());
            const usize pad = lpad_base + lpad.value();
            return Ok(action == 0 ? LsdaAction::cleanup(pad) : LsdaAction::catch_(pad));
        }
    }
    // An ip the table does not list is passed, not an error.
    return Ok(LsdaAction::no_action());
}

}  // namespace quon::unwind
