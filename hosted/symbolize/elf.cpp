/*
 * Reads x86-64 ELF64 data by two routes: a whole file through its section headers, and an image in
 * memory through its program headers. Both begin with the same identification check and find the
 * build-id with the same note scan. Parsing a file fills in sections, then their names, then
 * symbols, then the build-id, each step using what earlier ones stored; later lookups only search
 * those results. Names and build-ids are slices of the caller's bytes, which must outlive them.
 */
#include "hosted/symbolize/elf.hpp"

#include "base/slice/sort.hpp"
#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/nearest_symbol.hpp"

namespace quon::symbolize::elf {

namespace {

constexpr u32 SHT_SYMTAB = 2;
constexpr u32 SHT_NOTE = 7;
constexpr u32 SHT_NOBITS = 8;
constexpr u32 SHT_DYNSYM = 11;
constexpr u32 PT_LOAD = 1;
constexpr u32 PT_NOTE = 4;
constexpr u16 SHN_UNDEF = 0;
constexpr u16 SHN_LORESERVE = 0xff00;
constexpr u32 NT_GNU_BUILD_ID = 3;
constexpr usize EHDR_SIZE = 64;
constexpr usize SHDR_SIZE = 64;
constexpr usize PHDR_SIZE = 56;
constexpr usize SYM_SIZE = 24;

// Checks the identification bytes, class, data order and machine.
bool is_x86_64_elf64(Slice<const u8> data) {
    // The cursor's failure is checked once, after the last read, so input too short for the
    // machine field is turned down there. The magic is read big-endian so that the constant shows
    // its bytes in file order.
    Cursor c(data);
    const u32 magic = c.u32_be();
    const u8 cls = c.u8_();
    const u8 order = c.u8_();
    c.seek(18);
    const u16 machine = c.u16_le();
    return !c.failed() && magic == 0x7f454c46 && cls == 2 && order == 1 && machine == 62;
}

bool same(Slice<const u8> a, str b) {
    if (a.len() != b.len()) return false;
    for (usize i = 0; i < a.len(); ++i)
        if (a[i] != static_cast<u8>(b.bytes()[i])) return false;
    return true;
}

}  // namespace

Slice<const u8> build_id_in_notes(Slice<const u8> notes) {
    Cursor c(notes);
    // Twelve bytes are the three words that open a note; a shorter tail ends the scan.
    while (!c.failed() && c.remaining() >= 12) {
        const u32 namesz = c.u32_le();
        const u32 descsz = c.u32_le();
        const u32 type = c.u32_le();
        const Slice<const u8> name = c.bytes(namesz);
        // Names and descriptors are padded to four bytes. A length of 5 gives (4 - 1) % 4 = 3
        // bytes to skip; a length of 4 gives 4 % 4 = 0, which is what the outer remainder is for.
        c.skip((4 - namesz % 4) % 4);
        const Slice<const u8> desc = c.bytes(descsz);
        c.skip((4 - descsz % 4) % 4);
        if (c.failed()) break;
        // The length test must precede the indexing of `name`. An empty descriptor does not count
        // as a build-id, so the scan goes on.
        if (type == NT_GNU_BUILD_ID && namesz == 4 && name[0] == 'G' && name[1] == 'N' && name[2] == 'U' && name[3] == 0 && descsz != 0) return desc;
    }
    return {};
}

Option<Object> Object::parse(Slice<const u8> data) {
    if (!is_x86_64_elf64(data)) return None;
    Cursor c(data);
    c.seek(0x28);
    const u64 shoff = c.u64_le();
    c.seek(0x3a);
    const u16 shentsize = c.u16_le();
    const u16 shnum = c.u16_le();
    const u16 shstrndx = c.u16_le();
    // An entry may be larger than the 64 bytes read here, since the stated size is the stride. The
    // bound on `shstrndx` keeps the later index into `sections_` valid.
    if (c.failed() || shnum == 0 || shentsize < SHDR_SIZE || shstrndx >= shnum) return None;
    Slice<const u8> table;
    // Widened before multiplying: two 16-bit values near 65535 would overflow int.
    if (!sub_slice(data, shoff, u64{shentsize} * shnum, table)) return None;

    Object o;
    o.data_ = data;
    o.sections_ = Vec<Section>::with_capacity(shnum);
    // Names wait for a second pass because the section holding them is itself found through this
    // table.
    Vec<u32> name_offsets = Vec<u32>::with_capacity(shnum);
    for (u16 i = 0; i < shnum; ++i) {
        Cursor s(table);
        s.seek(usize{i} * shentsize);
        const u32 name = s.u32_le();
        const u32 type = s.u32_le();
        const u64 flags = s.u64_le();
        s.skip(8);
        const u64 offset = s.u64_le();
        const u64 size = s.u64_le();
        name_offsets.push(name);
        o.sections_.push(Section{{}, type, flags, offset, size});
    }
    const Section names = o.sections_[shstrndx];
    Slice<const u8> name_bytes;
    if (names.type == SHT_NOBITS || !sub_slice(data, names.offset, names.size, name_bytes)) return None;
    for (usize i = 0; i < shnum; ++i) {
        Cursor n(name_bytes);
        n.seek(name_offsets[i]);
        o.sections_[i].name = n.c_string();
    }

    // Symbols from the full table, else from the dynamic one.
    for (const u32 wanted : {SHT_SYMTAB, SHT_DYNSYM}) {
        // Stops at the first table that yields a symbol. One whose entries are all filtered out
        // leaves `syms_` empty, so the next candidate is tried.
        for (usize i = 0; i < shnum && o.syms_.len() == 0; ++i) {
            Cursor l(table);
            // The link field sits 40 bytes into a section header; for a symbol table it is the
            // index of its string table.
            l.seek(i * shentsize + 40);
            const u32 link = l.u32_le();
            if (o.sections_[i].type == wanted && link < shnum) o.read_symbols(o.sections_[i], o.sections_[link]);
        }
        if (o.syms_.len() != 0) break;
    }
    // The address lookup relies on this order. Symbols sharing an address end up in no particular
    // order.
    slice::sort_unstable_by(o.syms_.as_mut_slice(), [](const Symbol& a, const Symbol& b) { return a.address < b.address; });

    for (const Section& s : o.sections_) {
        if (s.type != SHT_NOTE) continue;
        if (Option<Slice<const u8>> notes = o.section_data(s); notes.is_some()) {
            o.build_id_ = build_id_in_notes(notes.value());
            if (o.build_id_.len() != 0) break;
        }
    }
    return Some(static_cast<Object&&>(o));
}

void Object::read_symbols(const Section& table, const Section& strings) {
    Option<Slice<const u8>> entries = section_data(table);
    Option<Slice<const u8>> names = section_data(strings);
    if (entries.is_none() || names.is_none()) return;
    // Rounds down, so a partial last entry is ignored: 50 bytes hold 2 entries.
    const usize count = entries.value().len() / SYM_SIZE;
    syms_ = Vec<Symbol>::with_capacity(count);
    for (usize i = 0; i < count; ++i) {
        Cursor e(entries.value());
        e.seek(i * SYM_SIZE);
        const u32 name = e.u32_le();
        const u8 info = e.u8_();
        e.skip(1);
        const u16 shndx = e.u16_le();
        const u64 value = e.u64_le();
        // The low four bits are the type, the high four the binding: 0x12 is a global function,
        // type 2.
        const u8 type = info & 0xf;
        // Code and data symbols (untyped, object, function, indirect
        // function); not sections, files, common or thread-local entries.
        const bool wanted_type = type == 0 || type == 1 || type == 2 || type == 10;
        // Undefined symbols live in another object, and reserved indexes mark absolute or common
        // values rather than a place in a section.
        if (e.failed() || name == 0 || shndx == SHN_UNDEF || shndx >= SHN_LORESERVE || !wanted_type) continue;
        Cursor n(names.value());
        n.seek(name);
        const Slice<const u8> text = n.c_string();
        if (n.failed() || text.len() == 0) continue;
        syms_.push(Symbol{text, value});
    }
}

const Section* Object::find_section(str name) const {
    for (const Section& s : sections_)
        if (same(s.name, name)) return &s;
    return nullptr;
}

Option<Slice<const u8>> Object::section_data(const Section& s) const {
    // Such a section takes no room in the file, so its offset and size must not be checked against
    // the data.
    if (s.type == SHT_NOBITS) return Some(Slice<const u8>());
    Slice<const u8> out;
    if (!sub_slice(data_, s.offset, s.size, out)) return None;
    return Some(out);
}

Option<Slice<const u8>> Object::section(str name) const {
    const Section* s = find_section(name);
    if (s == nullptr) return None;
    return section_data(*s);
}

Option<Slice<const u8>> Object::search_symtab(u64 address) const {
    return nearest_symbol_name(syms_.as_slice(), address);
}

bool read_loaded_image(Slice<const u8> header, Vec<Segment>& segments, Slice<const u8>& build_id) {
    if (header.len() < EHDR_SIZE || !is_x86_64_elf64(header)) return false;
    Cursor c(header);
    c.seek(0x20);
    const u64 phoff = c.u64_le();
    c.seek(0x36);
    const u16 phentsize = c.u16_le();
    const u16 phnum = c.u16_le();
    Slice<const u8> table;
    if (c.failed() || phentsize < PHDR_SIZE || !sub_slice(header, phoff, u64{phentsize} * phnum, table)) return false;
    // Two passes are needed: a note segment may be listed before the first loadable one, whose
    // address the note offsets are measured from. Without any loadable segment the call still
    // succeeds, with nothing appended and no build-id.
    u64 first_vaddr = 0;
    bool have_first = false;
    for (u16 i = 0; i < phnum; ++i) {
        Cursor p(table);
        p.seek(usize{i} * phentsize);
        const u32 type = p.u32_le();
        // Steps over the flags and the file offset; the later skip passes the physical address and
        // the file size.
        p.skip(4 + 8);
        const u64 vaddr = p.u64_le();
        p.skip(8 + 8);
        const u64 memsz = p.u64_le();
        if (type == PT_LOAD) {
            if (!have_first) first_vaddr = vaddr;
            have_first = true;
            segments.push(Segment{vaddr, memsz});
        }
    }
    // Notes are read where they sit in memory, relative to the first
    // segment's start; only those inside `header` are seen.
    for (u16 i = 0; i < phnum && have_first && build_id.len() == 0; ++i) {
        Cursor p(table);
        p.seek(usize{i} * phentsize);
        const u32 type = p.u32_le();
        p.skip(4 + 8);
        const u64 vaddr = p.u64_le();
        p.skip(8);
        const u64 filesz = p.u64_le();
        Slice<const u8> notes;
        // With a first segment at 0x400000, notes at 0x400350 are read from offset 0x350 of
        // `header`. The comparison comes first so that the subtraction cannot wrap.
        if (type == PT_NOTE && vaddr >= first_vaddr && sub_slice(header, vaddr - first_vaddr, filesz, notes))
            build_id = build_id_in_notes(notes);
    }
    return true;
}

}  // namespace quon::symbolize::elf
