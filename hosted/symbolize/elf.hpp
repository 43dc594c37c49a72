// The ELF reader: what symbolication needs of an x86-64 ELF64 file of this
// host: its sections by name, its symbols sorted by address, and its
// build-id. Bytes are only ever read through `Cursor`.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"
#include "heap/vec/vec.hpp"

// The readers are the library's own business: none of their symbols is
// exported.
#pragma GCC visibility push(hidden)

namespace quon::symbolize::elf {

struct Symbol {
    Slice<const u8> name;
    u64 address;
};

struct Section {
    Slice<const u8> name;
    u32 type;
    u64 flags;
    u64 offset;
    u64 size;
};

class Object {
public:
    // None unless `data` is an ELF64, little-endian, x86-64 file whose
    // section headers and section names lie inside it.
    [[nodiscard]] static Option<Object> parse(Slice<const u8> data);

    // The bytes of the first section named `name` (as stored: a compressed
    // section is returned compressed); a section without file data is
    // empty. None when there is no such section or its bytes lie outside the
    // file.
    [[nodiscard]] Option<Slice<const u8>> section(str name) const;
    [[nodiscard]] const Section* find_section(str name) const;
    [[nodiscard]] Option<Slice<const u8>> section_data(const Section& s) const;

    // The symbol with the greatest address not above `address`.
    [[nodiscard]] Option<Slice<const u8>> search_symtab(u64 address) const;
    [[nodiscard]] Slice<const Symbol> symbols() const { return syms_.as_slice(); }

    // The build-id note's bytes; empty when the file has none.
    [[nodiscard]] Slice<const u8> build_id() const { return build_id_; }
    [[nodiscard]] Slice<const u8> data() const { return data_; }

private:
    Object() = default;
    void read_symbols(const Section& table, const Section& strings);

    Slice<const u8> data_;
    Vec<Section> sections_;
    Vec<Symbol> syms_;
    Slice<const u8> build_id_;
};

// The build-id among the notes in `notes` (a note section's or segment's
// bytes); empty when there is none.
[[nodiscard]] Slice<const u8> build_id_in_notes(Slice<const u8> notes);

// A loaded segment: its stated address and size in memory.
struct Segment {
    u64 vaddr;
    u64 memsz;
};

// The segments and build-id of an image loaded in memory, read from its ELF
// header and program headers within `header` (the image's first segment).
// False when `header` holds no ELF64 header or its program headers do not
// fit.
[[nodiscard]] bool read_loaded_image(Slice<const u8> header, Vec<Segment>& segments, Slice<const u8>& build_id);

}  // namespace quon::symbolize::elf

#pragma GCC visibility pop
