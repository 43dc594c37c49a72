// The mapping of an ELF image of this host.
#include "hosted/symbolize/elf.hpp"
#include "hosted/symbolize/mapping.hpp"
#include "hosted/symbolize/stash.hpp"

namespace quon::symbolize {

namespace {

Slice<const u8> section_or_empty(const elf::Object& o, str name) {
    Option<Slice<const u8>> s = o.section(name);
    return s.is_some() ? s.value() : Slice<const u8>();
}

bool same_bytes(Slice<const u8> a, Slice<const u8> b) {
    if (a.len() != b.len()) return false;
    for (usize i = 0; i < a.len(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

dwarf::Sections dwarf_sections(const elf::Object& o) {
    return dwarf::Sections{
        section_or_empty(o, ".debug_abbrev"),   section_or_empty(o, ".debug_addr"),
        section_or_empty(o, ".debug_info"),     section_or_empty(o, ".debug_line"),
        section_or_empty(o, ".debug_line_str"), section_or_empty(o, ".debug_ranges"),
        section_or_empty(o, ".debug_rnglists"), section_or_empty(o, ".debug_str"),
        section_or_empty(o, ".debug_str_offsets"), section_or_empty(o, ".debug_aranges"),
    };
}

class ElfMapping final : public Mapping {
public:
    ElfMapping(Mmap&& map, elf::Object&& object, dwarf::Context&& cx)
        : map_(static_cast<Mmap&&>(map)), object_(static_cast<elf::Object&&>(object)),
          cx_(static_cast<dwarf::Context&&>(cx)) {}

    usize find_frames(u64 address, dwarf::FrameSink& sink) override { return cx_.find_frames(address, sink); }
    Option<Slice<const u8>> search_symtab(u64 address) const override { return object_.search_symtab(address); }

private:
    Mmap map_;
    Stash stash_;
    elf::Object object_;
    dwarf::Context cx_;
};

}  // namespace

// The file must parse and, when the loaded image has a build-id, carry the
// same one: a file rebuilt since it was loaded would give wrong names.
Mapping* new_elf_mapping(Mmap&& map, const Library& library) {
    Option<elf::Object> object = elf::Object::parse(map.bytes());
    if (object.is_none()) return nullptr;
    if (library.build_id.len() != 0 && !same_bytes(library.build_id.as_slice(), object.value().build_id()))
        return nullptr;
    Option<dwarf::Context> cx = dwarf::Context::new_(dwarf_sections(object.value()));
    if (cx.is_none()) return nullptr;
    return new ElfMapping(static_cast<Mmap&&>(map), static_cast<elf::Object&&>(object.value()),
                          static_cast<dwarf::Context&&>(cx.value()));
}

}  // namespace quon::symbolize
