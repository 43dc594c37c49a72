/*
 * Turns .debug_line into address-to-location lookups. Parsing cuts out one unit, reads its header
 * and its directory and file tables, then runs the line-number program, which appends rows and
 * closes them into sequences covering one address range each. Sequences are sorted once decoding
 * is done, and a lookup searches first the sequences, then the rows of the one it picks. A unit
 * that fails to decode becomes an empty table, so it simply finds nothing. LineTable does the same
 * over the whole section when there is no unit information to lead to a line table.
 */
#include "hosted/symbolize/dwarf_line.hpp"

#include "base/slice/sort.hpp"
#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/dwarf_constants.hpp"
#include "hosted/symbolize/dwarf_length.hpp"

namespace quon::symbolize::dwarf {

namespace {

constexpr u64 DW_LNCT_path = 1, DW_LNCT_directory_index = 2;
// Marks a row whose file number had no entry in the file table; find() gives no location for it.
constexpr u32 NO_FILE = ~u32{0};
// Bounds on what one unit may declare; real tables stay far below.
constexpr u64 MAX_ENTRIES = 1 << 20;
// Also the size of the on-stack format array in decode(), so the count must be checked before that
// array is filled.
constexpr u64 MAX_FORMATS = 16;

Slice<const u8> string_at(Slice<const u8> section, u64 offset) {
    if (offset >= section.len()) return {};
    Cursor c(section);
    c.seek(static_cast<usize>(offset));
    return c.c_string();
}

bool absolute(Slice<const u8> path) { return path.len() != 0 && path[0] == '/'; }

// One attribute of a version-5 directory or file entry. Strings are
// returned through `text`; numbers through `number`. False: a form this
// reader cannot skip (the unit is then abandoned).
bool read_entry_form(Cursor& c, u64 form, bool offset64, const LineSections& s, Slice<const u8>& text, u64& number) {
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
        case DW_FORM_block: {
            const u64 length = c.uleb();
            // An oversized length is turned into a skip that must fail, rather than being cut down
            // by the cast.
            c.skip(length > c.remaining() ? c.remaining() + 1 : static_cast<usize>(length));
            return true;
        }
        case DW_FORM_block1:
            c.skip(c.u8_());
            return true;
        default:
            return false;
    }
}

// The unit that starts at `offset` of .debug_line, without its length.
bool unit_at(Slice<const u8> section, u64 offset, Slice<const u8>& unit, bool& offset64) {
    // An offset at the end of the section is refused too, which is how the walk in
    // LineTable::find() stops.
    if (offset >= section.len()) return false;
    Cursor c(section);
    c.seek(static_cast<usize>(offset));
    u64 length = 0;
    if (!read_initial_length(c, length, offset64)) return false;
    // The slice ends with the unit, so a cursor over it cannot run on into the next one.
    unit = c.bytes(static_cast<usize>(length));
    return true;
}

}  // namespace

UnitLines UnitLines::parse(const LineSections& sections, u64 offset, Slice<const u8> comp_dir) {
    UnitLines lines;
    Slice<const u8> unit;
    bool offset64 = false;
    if (!unit_at(sections.debug_line, offset, unit, offset64)) return lines;
    // A new object is returned because decode() may already have filled some of the tables when it
    // gives up.
    if (!lines.decode(sections, unit, offset64, comp_dir)) return UnitLines();
    // Sequences come in program order, but find() needs them by start address. Rows stay where
    // they are, as each sequence refers to its own by index.
    slice::sort_unstable_by(lines.sequences_.as_mut_slice(),
                            [](const Sequence& a, const Sequence& b) { return a.start < b.start; });
    return lines;
}

// A directory as the reference tools show it: absolute as written, else
// below `base` (the compilation directory).
void UnitLines::add_directory(Slice<const u8> raw, Slice<const u8> base) {
    // Spans hold offsets into paths_, because appending may move its buffer.
    const usize start = paths_.len();
    if (!absolute(raw) && base.len() != 0) {
        paths_.extend_from_slice(base);
        // Base "/src" and "lib" give "/src/lib"; an empty directory gives "/src" with no slash
        // added.
        if (raw.len() != 0 && base[base.len() - 1] != '/') paths_.push('/');
    }
    paths_.extend_from_slice(raw);
    directories_.push(Span{start, paths_.len() - start});
}

bool UnitLines::decode(const LineSections& sections, Slice<const u8> unit, bool offset64, Slice<const u8> comp_dir) {
    Cursor c(unit);
    const u16 version = c.u16_le();
    if (version < 2 || version > 5) return false;
    // Headers before version 5 do not state the address size, so 8 stands in for them.
    u8 address_size = 8;
    if (version >= 5) {
        address_size = c.u8_();
        c.skip(1);  // segment selector size
    }
    const u64 header_length = offset64 ? c.u64_le() : c.u32_le();
    if (c.failed() || header_length > c.remaining()) return false;
    // The program is located by the header's own length, not by where table reading stops, so
    // extra header data is passed over.
    const usize program_start = c.position() + static_cast<usize>(header_length);
    const u8 min_inst = c.u8_();
    if (version >= 4) c.skip(1);  // operations per instruction: one on this target
    (void)c.u8_();                // default_is_stmt: every row is kept
    const i8 line_base = static_cast<i8>(c.u8_());
    const u8 line_range = c.u8_();
    const u8 opcode_base = c.u8_();
    // line_range is a divisor below, and an opcode_base of 0 would make the count of standard
    // lengths negative.
    if (c.failed() || line_range == 0 || opcode_base == 0) return false;
    const Slice<const u8> standard_lengths = c.bytes(opcode_base - 1);

    // The directory and file tables. Raw directories first: version 5's
    // directory 0 may stand in for an unknown compilation directory.
    Vec<Slice<const u8>> raw_directories;
    if (version < 5) {
        raw_directories.push(comp_dir);  // directory 0: the unit's own
        for (;;) {
            const Slice<const u8> d = c.c_string();
            // c_string() returns an empty slice at the end of the data, so this loop ends even
            // when the closing empty string is absent.
            if (c.failed() || d.len() == 0) break;
            raw_directories.push(d);
        }
        files_.push(File{{}, NO_DIRECTORY});  // index 0 names no file before version 5
        for (;;) {
            const Slice<const u8> name = c.c_string();
            if (c.failed() || name.len() == 0) break;
            const u64 dir = c.uleb();
            (void)c.uleb();  // modification time
            (void)c.uleb();  // length
            // The bound keeps the cast to usize exact; the check against the real number of
            // directories follows once all are known.
            files_.push(File{name, dir < MAX_ENTRIES ? static_cast<usize>(dir) : NO_DIRECTORY});
        }
    } else {
        // Version 5 describes both tables the same way: the first pass reads directories, the
        // second files.
        for (int table = 0; table < 2; ++table) {
            const u8 format_count = c.u8_();
            if (format_count > MAX_FORMATS) return false;
            u64 formats[2 * MAX_FORMATS];
            for (u8 i = 0; i < format_count; ++i) {
                // Pairs lie flat: the content type at 2 * i, its form at 2 * i + 1.
                formats[2 * i] = c.uleb();
                formats[2 * i + 1] = c.uleb();
            }
            const u64 count = c.uleb();
            // With no formats an entry takes up no bytes, so the data's end would not stop the
            // loop below; this bound does.
            if (c.failed() || count > MAX_ENTRIES) return false;
            for (u64 e = 0; e < count && !c.failed(); ++e) {
                Slice<const u8> path;
                u64 dir = 0;
                for (u8 i = 0; i < format_count; ++i) {
                    Slice<const u8> text;
                    u64 number = 0;
                    if (!read_entry_form(c, formats[2 * i + 1], offset64, sections, text, number)) return false;
                    if (formats[2 * i] == DW_LNCT_path) path = text;
                    if (formats[2 * i] == DW_LNCT_directory_index) dir = number;
                }
                if (table == 0) {
                    raw_directories.push(path);
                } else {
                    files_.push(File{path, dir < MAX_ENTRIES ? static_cast<usize>(dir) : NO_DIRECTORY});
                }
            }
        }
    }
    if (c.failed()) return false;
    // Directory 0 stands as written (it is the compilation directory); the
    // others are joined to the compilation directory when relative.
    const Slice<const u8> base =
        comp_dir.len() != 0 || raw_directories.len() == 0 ? comp_dir : raw_directories[0];
    for (usize i = 0; i < raw_directories.len(); ++i) {
        if (i == 0 && version >= 5) {
            // When comp_dir is empty and directory 0 is "/b", `base` is "/b" and a directory 1 of
            // "src" becomes "/b/src". Directory 0 itself must not be joined to `base`, which could
            // be its own text.
            add_directory(raw_directories[0], absolute(raw_directories[0]) ? Slice<const u8>() : comp_dir);
        } else {
            add_directory(raw_directories[i], i == 0 ? Slice<const u8>() : base);
        }
    }
    // After this, directory is either a valid index or NO_DIRECTORY, so location_of() can index
    // without a range check.
    for (File& f : files_)
        if (f.directory >= directories_.len()) f.directory = NO_DIRECTORY;
    const usize file_count = files_.len();

    // The line-number program.
    c.seek(program_start);
    u64 address = 0;
    u64 file = 1;
    u64 line = 1;
    u64 column = 0;
    usize sequence_first = 0;
    auto emit = [&] {
        const u32 f = file < file_count ? static_cast<u32>(file) : NO_FILE;
        rows_.push(Row{address, f, static_cast<u32>(line), static_cast<u32>(column)});
    };
    while (!c.at_end()) {
        const u8 op = c.u8_();
        // Special opcodes must be tested first, because opcode_base decides where they begin: with
        // a base of 10, byte 10 is special and not a standard opcode.
        if (op >= opcode_base) {
            const u8 adjusted = op - opcode_base;
            // With line_base -5, line_range 14 and opcode_base 13, byte 75 is adjusted to 62: the
            // address moves by 62 / 14 = 4 instructions and the line by -5 + 62 % 14 = 1.
            address += static_cast<u64>(adjusted / line_range) * min_inst;
            // A negative step wraps in u64, and the addition then subtracts.
            line += static_cast<u64>(static_cast<i64>(line_base) + adjusted % line_range);
            emit();
        } else if (op == 0) {
            const u64 len = c.uleb();
            // Leaving the loop here keeps the sequences already closed, unless the cursor itself
            // has failed.
            if (len == 0 || len > c.remaining()) break;
            // The end of the instruction is fixed before its operands are read, so an unknown
            // extended opcode, or operand bytes left unread, are jumped over as a whole.
            const usize next = c.position() + static_cast<usize>(len);
            const u8 sub = c.u8_();
            if (sub == 1) {  // end of sequence
                // The end address is exclusive and gets no row of its own. A sequence without rows
                // is dropped, as it has no first row to take a start from.
                if (rows_.len() > sequence_first)
                    sequences_.push(Sequence{rows_[sequence_first].address, address, sequence_first,
                                             rows_.len() - sequence_first});
                // Each sequence starts from fresh registers; without this reset, the next would
                // inherit the old address and line.
                address = 0;
                file = 1;
                line = 1;
                column = 0;
                sequence_first = rows_.len();
            } else if (sub == 2) {  // set address
                // The length counts the sub-opcode byte, so 9 means an 8-byte address and 5 a
                // 4-byte one. Other lengths fall back to the header's address size.
                address = len - 1 == 4 ? c.u32_le() : len - 1 == 8 ? c.u64_le() : address_size == 4 ? c.u32_le() : c.u64_le();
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
            // Advances the address as special opcode 255 would, but adds no row and leaves the
            // line alone. With opcode_base 13 and line_range 14 that is 242 / 14 = 17
            // instructions.
            address += static_cast<u64>((255 - opcode_base) / line_range) * min_inst;
        } else if (op == 9) {
            // This operand is a plain byte count, so it is not scaled by min_inst.
            address += c.u16_le();
        } else if (op == 6 || op == 7 || op == 10 || op == 11) {
            // flags this reader does not keep
        } else {
            // Opcodes this reader does not know are stepped over using the operand counts from the
            // header. op is from 1 to opcode_base - 1 here, so the index is in range.
            for (u8 i = 0; i < standard_lengths[op - 1]; ++i) (void)c.uleb();
        }
    }
    // A broken program: none of this unit's rows are trusted.
    if (c.failed()) return false;
    // Without an end address they belong to no sequence, and no lookup could reach them.
    rows_.truncate(sequence_first);  // rows of an unfinished sequence
    return true;
}

Location UnitLines::location_of(const File& f, u32 line, u32 column) const {
    Slice<const u8> directory;
    // An absolute file name needs no directory. Otherwise the slice points into paths_, so a
    // Location must not outlive this table's storage.
    if (!absolute(f.name) && f.directory != NO_DIRECTORY) {
        const Span& d = directories_[f.directory];
        directory = Slice<const u8>(paths_.data() + d.start, d.len);
    }
    return Location{directory, f.name, line, column};
}

Option<Location> UnitLines::find(u64 address) const {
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
    // lo is the number of sequences starting at or below the address. At most eight of them are
    // tried, nearest start first, which bounds the work for an address in a gap.
    for (usize k = lo; k > 0 && lo - k < 8; --k) {
        const Sequence& s = sequences_[k - 1];
        if (address >= s.end) continue;
        usize a = s.first_row;
        usize b = s.first_row + s.rows;
        // Finds the row after the last one at or below the address. For rows at 0x10, 0x14, 0x14,
        // 0x20 and address 0x16, a ends at 3 and row 2 is used, so the last of several rows at one
        // address wins.
        while (a < b) {
            const usize mid = a + (b - a) / 2;
            if (rows_[mid].address <= address) {
                a = mid + 1;
            } else {
                b = mid;
            }
        }
        // The sequence starts at its first row's address, so this can only happen when rows are
        // out of order; it keeps a - 1 inside the sequence.
        if (a == s.first_row) continue;
        const Row& r = rows_[a - 1];
        // Line 0: code that belongs to no source line.
        if (r.file == NO_FILE || r.line == 0) return None;
        return Some(location_of(files_[r.file], r.line, r.column));
    }
    return None;
}

Option<Location> UnitLines::file_location(u64 index, u32 line, u32 column) const {
    if (line == 0 || index >= files_.len() || files_[static_cast<usize>(index)].name.len() == 0) return None;
    return Some(location_of(files_[static_cast<usize>(index)], line, column));
}

// Sequences whose end is not above their start cover no address and are left out.
void UnitLines::append_ranges(Vec<Range>& out) const {
    for (const Sequence& s : sequences_)
        if (s.start < s.end) out.push(Range{s.start, s.end});
}

Option<Location> LineTable::find(u64 address) {
    if (!parsed_) {
        // Set before decoding, so an empty or damaged section is walked once and not again on each
        // lookup.
        parsed_ = true;
        Slice<const u8> unit;
        bool offset64 = false;
        u64 offset = 0;
        while (unit_at(sections_.debug_line, offset, unit, offset64)) {
            // No compilation directory is known here, so relative directories stay relative unless
            // a version 5 directory 0 supplies a base. An undecodable unit is stored empty and
            // does not stop the walk.
            units_.push(UnitLines::parse(sections_, offset, Slice<const u8>()));
            // The next unit begins where this one's bytes end. The length field alone takes at
            // least four bytes, so the offset grows every time.
            offset = static_cast<u64>(unit.data() + unit.len() - sections_.debug_line.data());
        }
    }
    for (const UnitLines& u : units_) {
        Option<Location> l = u.find(address);
        if (l.is_some()) return l;
    }
    return None;
}

}  // namespace quon::symbolize::dwarf
