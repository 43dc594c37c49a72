// The debugging sections a DWARF context reads.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize::dwarf {

// Found by their ELF names (".debug_info") or the Mach-O names they stand
// for ("__debug_info"); an absent section is empty.
struct Sections {
    Slice<const u8> debug_abbrev;
    Slice<const u8> debug_addr;
    Slice<const u8> debug_info;
    Slice<const u8> debug_line;
    Slice<const u8> debug_line_str;
    Slice<const u8> debug_ranges;
    Slice<const u8> debug_rnglists;
    Slice<const u8> debug_str;
    Slice<const u8> debug_str_offsets;
    // Optional: which address ranges each unit covers. Without it (or for
    // the units it leaves out) the units' own root entries are read.
    Slice<const u8> debug_aranges{};
};

// The sections fetched by their ELF names through `section`, a callable
// taking a name and giving the section's bytes (empty when absent).
template <class Lookup>
[[nodiscard]] Sections sections_by_name(Lookup&& section) {
    return Sections{
        section(".debug_abbrev"),   section(".debug_addr"),     section(".debug_info"),
        section(".debug_line"),     section(".debug_line_str"), section(".debug_ranges"),
        section(".debug_rnglists"), section(".debug_str"),      section(".debug_str_offsets"),
        section(".debug_aranges"),
    };
}

}  // namespace quon::symbolize::dwarf

#pragma GCC visibility pop
