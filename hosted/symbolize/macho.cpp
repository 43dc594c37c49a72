/*
 * Locates the 64-bit image in a thin or fat file, walks its load commands and answers lookups by
 * section name, address or symbol name. The image from `find_header` goes to `uuid` or
 * `Object::parse`, which both step through `LoadCommands`; parsing gathers the debugging sections
 * and symbols that later lookups search. Symbols are sorted by name for an object file and by
 * address otherwise, and that choice decides which symbol lookup works. Names and section contents
 * are slices of the image's bytes, so those bytes must outlive the `Object`.
 */
#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/nearest_symbol.hpp"
#include "hosted/symbolize/macho.hpp"

#include "base/slice/sort.hpp"

namespace quon::symbolize::macho {

namespace {

constexpr usize FAT_ARCH_SIZE = 20;
constexpr usize FAT_ARCH_SIZE_64 = 32;
constexpr u8 N_STAB = 0xe0;
constexpr u8 N_TYPE = 0x0e;
constexpr u8 N_SECT = 0x0e;
constexpr u32 SECTION_TYPE = 0xff;
constexpr u32 S_ZEROFILL = 1;
constexpr u32 S_GB_ZEROFILL = 12;
constexpr u32 S_THREAD_LOCAL_ZEROFILL = 18;

// a < b, bytewise.
bool less(Slice<const u8> a, Slice<const u8> b) {
    const usize n = a.len() < b.len() ? a.len() : b.len();
    for (usize i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    // A prefix sorts before a longer string ("ab" before "abc"). The sort in `read_symtab` and the
    // search in `symbol_address` must share this order.
    return a.len() < b.len();
}

Slice<const u8> bytes_of(str s) { return Slice<const u8>(s.bytes(), s.len()); }

// ".debug_x" names the section "__debug_x" as well as ".debug_x".
bool section_name_matches(Slice<const u8> stored, Slice<const u8> wanted) {
    if (same_bytes(stored, wanted)) return true;
    // The length tests keep the indexing and the subtractions below in range. Past the prefixes,
    // "__debug_info" and ".debug_info" both leave "debug_info".
    if (stored.len() < 2 || stored[0] != '_' || stored[1] != '_' || wanted.len() < 1 || wanted[0] != '.') return false;
    return same_bytes(Slice<const u8>(stored.data() + 2, stored.len() - 2), Slice<const u8>(wanted.data() + 1, wanted.len() - 1));
}

Option<Header> read_header(Slice<const u8> data) {
    Cursor c(data);
    Header h{};
    h.magic = c.u32_le();
    h.cputype = c.u32_le();
    h.cpusubtype = c.u32_le();
    h.filetype = c.u32_le();
    h.ncmds = c.u32_le();
    h.sizeofcmds = c.u32_le();
    h.flags = c.u32_le();
    if (c.failed()) return None;
    return Some(h);
}

// The x86-64 slice named by a fat header; its entries are big-endian.
Option<Slice<const u8>> fat_slice(Slice<const u8> bytes, bool wide) {
    Cursor c(bytes);
    c.skip(4);
    const u32 count = c.u32_be();
    for (u32 i = 0; i < count && !c.failed(); ++i) {
        const u32 cputype = c.u32_be();
        (void)c.u32_be();  // cpusubtype
        const u64 offset = wide ? c.u64_be() : c.u32_be();
        const u64 size = wide ? c.u64_be() : c.u32_be();
        // By now 16 bytes of a 20-byte entry, or 24 of a 32-byte one, are read; skipping the last
        // 4 or 8 reaches the next entry.
        c.skip(wide ? FAT_ARCH_SIZE_64 - 24 : FAT_ARCH_SIZE - 16);
        if (c.failed()) return None;
        if (cputype != CPU_TYPE_X86_64) continue;
        Slice<const u8> out;
        if (!sub_slice(bytes, offset, size, out)) return None;
        return Some(out);
    }
    return None;
}

}  // namespace

Option<Image> find_header(Slice<const u8> bytes) {
    Cursor c(bytes);
    const u32 magic = c.u32_le();
    if (c.failed()) return None;
    Slice<const u8> data;
    switch (magic) {
        case MH_MAGIC:
        case MH_CIGAM:
        case MH_MAGIC_64:
        case MH_CIGAM_64:
            data = bytes;
            break;
        case FAT_MAGIC:
        case FAT_CIGAM:
        case FAT_MAGIC_64:
        case FAT_CIGAM_64: {
            Option<Slice<const u8>> slice = fat_slice(bytes, magic == FAT_MAGIC_64 || magic == FAT_CIGAM_64);
            if (slice.is_none()) return None;
            data = slice.value();
            break;
        }
        default:
            return None;
    }
    if (data.len() < HEADER_SIZE_64) return None;
    Option<Header> h = read_header(data);
    // A byte-swapped 64-bit header passes too, with its fields still read as little-endian, so
    // callers must check `is_native` before using them. The 32-bit magics accepted above end here.
    if (h.is_none() || (h.value().magic != MH_MAGIC_64 && h.value().magic != MH_CIGAM_64)) return None;
    return Some(Image{h.value(), data});
}

LoadCommands::LoadCommands(const Header& header, Slice<const u8> data, usize header_size) : left_(header.ncmds) {
    Slice<const u8> commands;
    if (!sub_slice(data, header_size, header.sizeofcmds, commands)) {
        // `Object::parse` refuses an image with this flag set, while `uuid` still searches the
        // commands that are there.
        out_of_bounds_ = true;
        // What does follow the header is still walked; it can only be less.
        if (!sub_slice(data, header_size, data.len() > header_size ? data.len() - header_size : 0, commands))
            commands = Slice<const u8>();
    }
    commands_ = Cursor(commands);
}

bool LoadCommands::next(u32& cmd, Slice<const u8>& command) {
    if (left_ == 0) return false;
    const usize start = commands_.position();
    if (commands_.remaining() < 8) {
        truncated_ = true;
        return false;
    }
    cmd = commands_.u32_le();
    const u32 size = commands_.u32_le();
    // The 8 header bytes are already consumed, so only `size - 8` must remain: a 24-byte command
    // needs 16 more. Testing `size < 8` first keeps the subtraction from wrapping and stops a zero
    // size from repeating the same command forever.
    if (size < 8 || size - 8 > commands_.remaining()) {
        truncated_ = true;
        // The cursor now stands inside the bad command, so a further call must not read on from
        // there.
        left_ = 0;
        return false;
    }
    commands_.seek(start);
    command = commands_.bytes(size);
    --left_;
    return true;
}

Option<Slice<const u8>> uuid(const Image& image) {
    LoadCommands commands(image.header, image.data, HEADER_SIZE_64);
    u32 cmd = 0;
    Slice<const u8> command;
    while (commands.next(cmd, command)) {
        if (cmd != LC_UUID) continue;
        Cursor c(command);
        c.skip(8);
        const Slice<const u8> id = c.bytes(16);
        if (!c.failed()) return Some(id);
    }
    return None;
}

Slice<const u8> fixed_name(Slice<const u8> field) {
    usize n = 0;
    while (n < field.len() && field[n] != 0) ++n;
    return Slice<const u8>(field.data(), n);
}

Slice<const u8> string_at(Slice<const u8> strings, u32 index) {
    if (index >= strings.len()) return {};
    Cursor c(strings);
    c.seek(index);
    return c.c_string();
}

Option<Object> Object::parse(const Image& image) {
    LoadCommands commands(image.header, image.data, HEADER_SIZE_64);
    if (commands.out_of_bounds()) return None;
    const bool is_object = image.header.filetype == MH_OBJECT;
    Object o;
    o.data_ = image.data;
    u32 cmd = 0;
    Slice<const u8> command;
    while (commands.next(cmd, command)) {
        if (cmd == LC_SEGMENT_64) {
            if (command.len() < SEGMENT_SIZE_64) return None;
            Cursor c(command);
            c.skip(8);
            const Slice<const u8> name = fixed_name(c.bytes(16));
            c.seek(64);
            const u32 nsects = c.u32_le();
            // A linked file keeps its debugging sections in a segment named "__DWARF"; an object
            // file puts its sections in one unnamed segment.
            const bool debugging = same_bytes(name, bytes_of("__DWARF")) || (is_object && name.len() == 0);
            // All section headers must fit in the command: two need 160 bytes after the 72-byte
            // segment header, so 232 in total. The length check above keeps the subtraction from
            // wrapping, and the product is taken in 64 bits.
            if (!debugging || u64{nsects} * SECTION_SIZE_64 > command.len() - SEGMENT_SIZE_64) continue;
            o.dwarf_ = Vec<Section>::with_capacity(nsects);
            o.has_dwarf_ = true;
            for (u32 i = 0; i < nsects; ++i) {
                Cursor s(command);
                s.seek(SEGMENT_SIZE_64 + usize{i} * SECTION_SIZE_64);
                const Slice<const u8> sectname = fixed_name(s.bytes(16));
                s.skip(16 + 8);  // segname, addr
                const u64 size = s.u64_le();
                const u32 offset = s.u32_le();
                s.skip(4 + 4 + 4);  // align, reloff, nreloc
                const u32 flags = s.u32_le();
                o.dwarf_.push(Section{sectname, flags, offset, size});
            }
        } else if (cmd == LC_SYMTAB) {
            if (command.len() < SYMTAB_SIZE || !o.read_symtab(command, is_object)) return None;
        }
    }
    return Some(static_cast<Object&&>(o));
}

bool Object::read_symtab(Slice<const u8> command, bool is_object) {
    Cursor c(command);
    c.skip(8);
    const u32 symoff = c.u32_le();
    const u32 nsyms = c.u32_le();
    const u32 stroff = c.u32_le();
    const u32 strsize = c.u32_le();
    Slice<const u8> table;
    Slice<const u8> strings;
    if (c.failed() || !sub_slice(data_, symoff, u64{nsyms} * NLIST_SIZE_64, table) ||
        !sub_slice(data_, stroff, strsize, strings))
        return false;
    // Starting afresh makes a second symbol-table command replace the first instead of adding to
    // it.
    syms_ = Vec<Symbol>();
    map_ = Vec<DebugMapEntry>();
    objects_ = Vec<Slice<const u8>>();
    Cursor e(table);
    for (u32 i = 0; i < nsyms; ++i) {
        const u32 strx = e.u32_le();
        const u8 type = e.u8_();
        e.skip(1 + 2);  // n_sect, n_desc
        const u64 value = e.u64_le();
        // Keeps symbols defined in a section: type 0x0f passes, while 0x24 has a debugging bit and
        // 0x01 is undefined. The whole 16-byte entry is read before this test, so skipping one
        // leaves the cursor at the next.
        if ((type & N_STAB) != 0 || (type & N_TYPE) != N_SECT) continue;
        const Slice<const u8> name = string_at(strings, strx);
        if (name.len() != 0) syms_.push(Symbol{name, value});
    }
    syms_sort_by_name_ = is_object;
    // An object file is searched by the function name that an image's debug map supplies, an image
    // by address; the debug map is therefore built for images only.
    if (is_object) {
        slice::sort_unstable_by(syms_.as_mut_slice(), [](const Symbol& a, const Symbol& b) { return less(a.name, b.name); });
    } else {
        slice::sort_unstable_by(syms_.as_mut_slice(), [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
        build_debug_map(table, strings, map_, objects_);
    }
    return true;
}

Option<Slice<const u8>> Object::section(str name) const {
    if (!has_dwarf_) return None;
    const Slice<const u8> wanted = bytes_of(name);
    for (const Section& s : dwarf_) {
        if (!section_name_matches(s.name, wanted)) continue;
        const u32 type = s.flags & SECTION_TYPE;
        // Zero-fill sections occupy no bytes in the file, so their offset and size must not be
        // used to slice it.
        if (type == S_ZEROFILL || type == S_GB_ZEROFILL || type == S_THREAD_LOCAL_ZEROFILL) return Some(Slice<const u8>());
        Slice<const u8> out;
        if (!sub_slice(data_, s.offset, s.size, out)) return None;
        return Some(out);
    }
    return None;
}

Option<Slice<const u8>> Object::search_symtab(u64 address) const {
    if (syms_sort_by_name_) return None;
    return nearest_symbol_name(syms_.as_slice(), address);
}

Option<u64> Object::symbol_address(Slice<const u8> name) const {
    if (!syms_sort_by_name_) return None;
    // Entries before `lo` sort below `name` and those from `hi` on do not. Searching "c" in a, c,
    // e moves `hi` to 1, then `lo` to 1, where the names match. With duplicates this stops at the
    // first in sorted order, which the unstable sort does not fix.
    usize lo = 0;
    usize hi = syms_.len();
    while (lo < hi) {
        const usize mid = lo + (hi - lo) / 2;
        if (less(syms_[mid].name, name)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == syms_.len() || !same_bytes(syms_[lo].name, name)) return None;
    return Some(syms_[lo].address);
}

const DebugMapEntry* Object::search_debug_map(u64 address) const {
    const usize n = count_at_or_below(map_.as_slice(), address);
    if (n == 0) return nullptr;
    // The last entry starting at or below `address` is the one candidate, and its end is
    // exclusive: with ranges 0x100-0x140 and 0x200-0x220, address 0x150 picks the first and yields
    // null. The pointer refers into `map_`.
    const DebugMapEntry& e = map_[n - 1];
    return address < e.end ? &e : nullptr;
}

}  // namespace quon::symbolize::macho
