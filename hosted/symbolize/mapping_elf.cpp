// The mapping of an ELF image of this host, with its debugging companion
// when the image itself carries no debugging information.
#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/elf.hpp"
#include "hosted/symbolize/elf_companion.hpp"
#include "hosted/symbolize/elf_sections.hpp"
#include "hosted/symbolize/mapping.hpp"
#include "hosted/symbolize/stash.hpp"

namespace quon::symbolize {

namespace {

dwarf::Sections dwarf_sections(const elf::Object& o, Stash& stash) {
    return dwarf::sections_by_name([&](const char* name) { return elf::section_or_empty(o, str::from_c_str(name), stash); });
}

// The image, and its companion when one serves: the companion's symbol
// table (the full one a stripped image lost) and debugging sections win.
class ElfMapping final : public Mapping {
public:
    ElfMapping(Mmap&& map, elf::Object&& object, Option<elf::Companion>&& companion, Stash&& stash,
               const dwarf::Sections& sections)
        : map_(static_cast<Mmap&&>(map)), object_(static_cast<elf::Object&&>(object)),
          companion_(static_cast<Option<elf::Companion>&&>(companion)), stash_(static_cast<Stash&&>(stash)),
          cx_(dwarf::Context::new_(sections)) {}

    [[nodiscard]] bool usable() const { return cx_.is_some(); }

    usize find_frames(u64 address, dwarf::FrameSink& sink) override { return cx_.value().find_frames(address, sink); }
    Option<Slice<const u8>> search_symtab(u64 address) const override {
        if (companion_.is_some() && companion_.value().object.symbols().len() != 0)
            return companion_.value().object.search_symtab(address);
        return object_.search_symtab(address);
    }

private:
    Mmap map_;
    elf::Object object_;
    Option<elf::Companion> companion_;
    Stash stash_;  // decompressed sections, borrowed by `cx_`
    Option<dwarf::Context> cx_;
};

}  // namespace

// The file must parse and, when the loaded image has a build-id, carry the
// same one: a file rebuilt since it was loaded would give wrong names.
Mapping* new_elf_mapping(Mmap&& map, const Library& library) {
    Option<elf::Object> object = elf::Object::parse(map.bytes());
    if (object.is_none()) return nullptr;
    const Slice<const u8> build_id = object.value().build_id();
    if (library.build_id.len() != 0 && !same_bytes(library.build_id.as_slice(), build_id)) return nullptr;
    Stash stash;
    dwarf::Sections sections = dwarf_sections(object.value(), stash);
    // Without (usable) debugging information of its own, the image may have
    // a companion; one of another build was already refused by its build-id.
    Option<elf::Companion> companion = None;
    if (sections.debug_info.len() == 0) {
        companion = elf::open_companion(build_id);
        if (companion.is_some()) sections = dwarf_sections(companion.value().object, stash);
    }
    ElfMapping* m = new ElfMapping(static_cast<Mmap&&>(map), static_cast<elf::Object&&>(object.value()),
                                   static_cast<Option<elf::Companion>&&>(companion), static_cast<Stash&&>(stash),
                                   sections);
    if (m->usable()) return m;
    delete m;
    return nullptr;
}

}  // namespace quon::symbolize
