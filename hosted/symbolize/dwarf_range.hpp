// Address ranges of units and functions, and the two range-list encodings:
// .debug_ranges (before version 5) and .debug_rnglists (version 5).
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/symbolize/dwarf_form.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize::dwarf {

// [begin, end); empty ones are never stored.
struct Range {
    u64 begin;
    u64 end;
};

// What a range list needs of its unit.
struct RangeContext {
    Encoding enc;
    u64 base_address;  // the unit's low_pc: the base of offset pairs
    Slice<const u8> debug_addr;
    u64 addr_base;     // start of the unit's entries in .debug_addr
};

// The address at `index` of the unit's .debug_addr entries; false when it
// lies outside the section.
[[nodiscard]] bool address_at_index(const RangeContext& rc, u64 index, u64& address);

// Appends the ranges of the list at `offset` of `section` (.debug_ranges
// for `enc.version` below 5, .debug_rnglists otherwise). False when the list
// runs outside its section or is malformed; what was appended stays.
[[nodiscard]] bool read_range_list(Slice<const u8> section, u64 offset, const RangeContext& rc, Vec<Range>& out);

// The offset of the list at `index` of a unit's .debug_rnglists offset
// table starting at `rnglists_base`; false outside the section.
[[nodiscard]] bool range_list_offset(Slice<const u8> rnglists, u64 rnglists_base, u64 index, bool offset64,
                                     u64& offset);

}  // namespace quon::symbolize::dwarf

#pragma GCC visibility pop
