// `Mapping`: one opened image file (or its debugging companion), what was
// parsed from it, and the three ways an address is looked up in it: the
// DWARF frames, the debug map's object files, and the symbol table.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "hosted/symbolize/context.hpp"
#include "hosted/symbolize/libraries.hpp"
#include "hosted/symbolize/mmap.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize {

class Mapping {
public:
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    virtual ~Mapping() = default;

    // The frames the image's own debugging information gives for `address`
    // (stated), innermost first; returns how many were yielded.
    virtual usize find_frames(u64 address, dwarf::FrameSink& sink) = 0;

    // The frames found through the debug map, in the object file that
    // defined the function at `address`; 0 for an image without one.
    virtual usize search_object_map(u64 address, dwarf::FrameSink& sink) {
        (void)address;
        (void)sink;
        return 0;
    }

    // The name of the symbol-table entry with the greatest address not
    // above `address`.
    [[nodiscard]] virtual Option<Slice<const u8>> search_symtab(u64 address) const = 0;

    // Opens the file behind `library`: an ELF or a Mach-O image, told apart
    // by its first bytes. Null when it cannot be opened or parsed (nothing
    // is cached then, so the next lookup tries again).
    [[nodiscard]] static Mapping* new_(const Library& library);
};

// The two readers' mappings, given the mapped file behind `library`.
[[nodiscard]] Mapping* new_elf_mapping(Mmap&& map, const Library& library);
[[nodiscard]] Mapping* new_macho_mapping(Mmap&& map, const Library& library);

}  // namespace quon::symbolize

#pragma GCC visibility pop
