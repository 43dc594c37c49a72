#include "hosted/symbolize/dwarf_line.hpp"

#include "base/slice/sort.hpp"
#include "hosted/symbolize/cursor.hpp"

namespace quon::symbolize::dwarf {

namespace {

constexpr u64 DW_FORM_block = 0x09, DW_FORM_block1 = 0x0a, DW_FORM_data1 = 0x0b, DW_FORM_data2 = 0x05,
              DW_FORM_data4 = 0x06, DW_FORM_data8 = 0x07, DW_FORM_data16 = 0x1e, DW_FORM_string = 0x08,
              DW_FORM_strp = 0x0e, DW_FORM_line_strp = 0x1f, DW_FORM_udata = 0x0f, DW_FORM_sdata = 0x0d,
              DW_FORM_strx = 0x1a, DW_FORM_strx1 = 0x25, DW_FORM_strx2 = 0x26, DW_FORM_strx3 = 0x27,
              DW_FORM_strx4 = 0x28;
constexpr u64 DW_LNCT_path = 1, DW_LNCT_directory_index = 2;
constexpr u32 NO_FILE = ~u32{0};
// Bounds on what one unit may declare; real tables stay far below.
constexpr u64 MAX_ENTRIES = 1 << 20;
constexpr u64 MAX_FORMATS = 16;

Slice<const u8> string_at(Slice<const u8> section, u64 offset) {
    Cursor c(section);
    c.seek(offset > section.len() ? section.len() + 1 : static_cast<usize>(offset));
    if (c.failed()) return {};
    return c.c_string();
}

// One attribute of a version-5 directory or file entry. Strings are
// returned through `text`; numbers through `number`. False: a form this
// reader cannot skip (the unit is then abandoned).
bool read_form(Cursor& c, u64 form, bool offset64, const LineSections& s, Slice<const u8>& text, u64& number) {
    switch (form) {
        case DW_FORM_string:
            text = c.c_string();
            return true;
        case DW_FORM_line_strp:
            text = string_at(s.debug_line_str, offset64 ? c.u64_le() : c.u32_le());
            return true;
        case DW_FORM_strp:
            text = string_at(s.debug_str, offset64 ? c.u64_le() : c.u32_le());
            return true;
        case DW_FORM_strx:
        case DW_FORM_udata:
            number = c.uleb();
            return true;
        case DW_FORM_sdata:
            number = static_cast<u64>(c.sleb());
            return true;
        case DW_FORM_data1:
        case DW_FORM_strx1:
            number = c.u8_();
            return true;
        case DW_FORM_data2:
        case DW_FORM_strx2:
            number = c.u16_le();
            return true;
        case DW_FORM_strx3:
            c.skip(3);
            return true;
        case DW_FORM_data4:
        case DW_FORM_strx4:
            number = c.u32_le();
            return true;
        case DW_FORM_data8:
            number = c.u64_le();
            return true;
        case DW_FORM_data16:
            c.skip(16);
            return true;
        case DW_FORM_block:
            c.skip(static_cast<usize>(c.uleb()));
            return true;
        case DW_FORM_block1:
            c.skip(c.u8_());
            return true;
        default:
            return false;
    }
}

}  // namespace

void LineTable::parse() {
    parsed_ = true;
    Cursor c(sections_.debug_line);
    while (c.remaining() >= 4) {
        u64 length = c.u32_le();
        bool offset64 = false;
        if (length == 0xffffffff) {
            length = c.u64_le();
            offset64 = true;
        } else if (length >= 0xfffffff0) {
            break;
        }
        if (c.failed() || length > c.remaining()) break;
        parse_unit(c.bytes(static_cast<usize>(length)), offset64);
    }
    slice::sort_unstable_by(sequences_.as_mut_slice(),
                            [](const Sequence& a, const Sequence& b) { return a.start < b.start; });
}

void LineTable::parse_unit(Slice<const u8> unit, bool offset64) {
    Cursor c(unit);
    const u16 version = c.u16_le();
    if (version < 2 || version > 5) return;
    u8 address_size = 8;
    if (version >= 5) {
        address_size = c.u8_();
        c.skip(1);  // segment selector size
    }
    const u64 header_length = offset64 ? c.u64_le() : c.u32_le();
    const usize program_start = c.position() + static_cast<usize>(header_length > unit.len() ? unit.len() : header_length);
    if (header_length > c.remaining()) return;
    const u8 min_inst = c.u8_();
    if (version >= 4) c.skip(1);  // operations per instruction: one on this target
    const bool default_is_stmt = c.u8_() != 0;
    (void)default_is_stmt;
    const i8 line_base = static_cast<i8>(c.u8_());
    const u8 line_range = c.u8_();
    const u8 opcode_base = c.u8_();
    if (c.failed() || line_range == 0 || opcode_base == 0) return;
    const Slice<const u8> standard_lengths = c.bytes(opcode_base - 1);

    const usize file_base = files_.len();
    Vec<Slice<const u8>> directories;
    if (version < 5) {
        directories.push(Slice<const u8>());  // index 0: the unit's directory, unknown here
        for (;;) {
            const Slice<const u8> d = c.c_string();
            if (c.failed() || d.len() == 0) break;
            directories.push(d);
        }
        files_.push(File{{}, {}});  // index 0 is unused before version 5
        for (;;) {
            const Slice<const u8> name = c.c_string();
            if (c.failed() || name.len() == 0) break;
            const u64 dir = c.uleb();
            (void)c.uleb();
            (void)c.uleb();
            files_.push(File{name, dir < directories.len() ? directories[static_cast<usize>(dir)] : Slice<const u8>()});
        }
    } else {
        for (int table = 0; table < 2; ++table) {
            const u8 format_count = c.u8_();
            if (format_count > MAX_FORMATS) return files_.truncate(file_base);
            u64 formats[2 * MAX_FORMATS];
            for (u8 i = 0; i < format_count; ++i) {
                formats[2 * i] = c.uleb();
                formats[2 * i + 1] = c.uleb();
            }
            const u64 count = c.uleb();
            if (c.failed() || count > MAX_ENTRIES) return files_.truncate(file_base);
            for (u64 e = 0; e < count && !c.failed(); ++e) {
                Slice<const u8> path;
                u64 dir = 0;
                for (u8 i = 0; i < format_count; ++i) {
                    Slice<const u8> text;
                    u64 number = 0;
                    if (!read_form(c, formats[2 * i + 1], offset64, sections_, text, number))
                        return files_.truncate(file_base);
                    if (formats[2 * i] == DW_LNCT_path) path = text;
                    if (formats[2 * i] == DW_LNCT_directory_index) dir = number;
                }
                if (table == 0) {
                    directories.push(path);
                } else {
                    files_.push(
                        File{path, dir < directories.len() ? directories[static_cast<usize>(dir)] : Slice<const u8>()});
                }
            }
        }
    }
    if (c.failed()) return files_.truncate(file_base);
    const usize file_count = files_.len() - file_base;

    // The line-number program.
    c.seek(program_start);
    const usize rows_before = rows_.len();
    const usize sequences_before = sequences_.len();
    u64 address = 0;
    u64 file = 1;
    u64 line = 1;
    u64 column = 0;
    usize sequence_first = rows_.len();
    auto emit = [&] {
        const u32 f = file < file_count ? static_cast<u32>(file_base + file) : NO_FILE;
        rows_.push(Row{address, f, static_cast<u32>(line), static_cast<u32>(column)});
    };
    auto reset = [&] {
        address = 0;
        file = 1;
        line = 1;
        column = 0;
    };
    while (!c.at_end()) {
        const u8 op = c.u8_();
        if (op >= opcode_base) {
            const u8 adjusted = op - opcode_base;
            address += static_cast<u64>(adjusted / line_range) * min_inst;
            line += static_cast<u64>(static_cast<i64>(line_base) + adjusted % line_range);
            emit();
        } else if (op == 0) {
            const u64 len = c.uleb();
            if (len == 0 || len > c.remaining()) break;
            const usize next = c.position() + static_cast<usize>(len);
            const u8 sub = c.u8_();
            if (sub == 1) {  // end of sequence
                if (rows_.len() > sequence_first)
                    sequences_.push(Sequence{rows_[sequence_first].address, address, sequence_first,
                                             rows_.len() - sequence_first});
                reset();
                sequence_first = rows_.len();
            } else if (sub == 2) {  // set address
                address = address_size == 4 ? c.u32_le() : c.u64_le();
            }
            c.seek(next);
        } else if (op == 1) {
            emit();
        } else if (op == 2) {
            address += c.uleb() * min_inst;
        } else if (op == 3) {
            line += static_cast<u64>(c.sleb());
        } else if (op == 4) {
            file = c.uleb();
        } else if (op == 5) {
            column = c.uleb();
        } else if (op == 8) {
            address += static_cast<u64>((255 - opcode_base) / line_range) * min_inst;
        } else if (op == 9) {
            address += c.u16_le();
        } else if (op == 6 || op == 7 || op == 10 || op == 11) {
            // flags this reader does not keep
        } else {
            for (u8 i = 0; i < standard_lengths[op - 1]; ++i) (void)c.uleb();
        }
    }
    if (c.failed()) {
        // A broken program: none of this unit's rows are trusted.
        rows_.truncate(rows_before);
        sequences_.truncate(sequences_before);
        return;
    }
    rows_.truncate(sequence_first);  // rows of an unfinished sequence
}

Option<Location> LineTable::find(u64 address) {
    if (!parsed_) parse();
    // The last sequence starting at or below the address; sequences are
    // disjoint in a linked image, but a discarded one may sit at 0, so look
    // back past those that end too early.
    usize lo = 0;
    usize hi = sequences_.len();
    while (lo < hi) {
        const usize mid = lo + (hi - lo) / 2;
        if (sequences_[mid].start <= address) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    for (usize k = lo; k > 0 && lo - k < 8; --k) {
        const Sequence& s = sequences_[k - 1];
        if (address >= s.end) continue;
        usize a = s.first_row;
        usize b = s.first_row + s.rows;
        while (a < b) {
            const usize mid = a + (b - a) / 2;
            if (rows_[mid].address <= address) {
                a = mid + 1;
            } else {
                b = mid;
            }
        }
        if (a == s.first_row) continue;
        const Row& r = rows_[a - 1];
        if (r.file == NO_FILE) return None;
        const File& f = files_[r.file];
        const bool absolute = f.name.len() != 0 && f.name[0] == '/';
        return Some(Location{absolute ? Slice<const u8>() : f.directory, f.name, r.line, r.column});
    }
    return None;
}

}  // namespace quon::symbolize::dwarf
