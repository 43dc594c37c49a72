// The DWARF address-to-line context of one image: built from the image's
// debugging sections, it yields the function frames at an address,
// innermost inlined function first, each with its name and its source
// location when the debugging information records them.
//
// Nothing is read up front. The first lookup reads which address ranges
// each unit covers from .debug_aranges; the units it leaves out are listed
// (their headers and root entries only) when a lookup finds no unit or
// .debug_aranges is absent. A unit's entries and line table are decoded
// when a lookup first lands in it, and kept for later lookups.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/symbolize/dwarf_line.hpp"
#include "hosted/symbolize/dwarf_sections.hpp"
#include "hosted/symbolize/dwarf_unit.hpp"

// The readers are the library's own business: none of their symbols is
// exported.
#pragma GCC visibility push(hidden)

namespace quon::symbolize::dwarf {

// One function frame at an address. The bytes point into the image's
// sections (or the mapping's stash) or into the context, and live as long
// as the context.
struct Frame {
    Option<Slice<const u8>> name;  // the linkage name, else the plain name
    Option<Location> location;
    // False when `name` is a plain name (the entity has no linkage name):
    // the symbol table's name says more then.
    bool linkage_name = true;
};

class FrameSink {
public:
    virtual void frame(const Frame& f) = 0;

protected:
    ~FrameSink() = default;
};

class Context {
public:
    // None when the sections cannot serve as debugging information at all;
    // a damaged unit only loses its own frames later.
    [[nodiscard]] static Option<Context> new_(const Sections& sections);

    // Calls `sink` once per frame at `address` (a stated address of the
    // image), innermost first; returns how many frames it yielded.
    usize find_frames(u64 address, FrameSink& sink);

private:
    struct UnitRange {
        u64 begin;
        u64 end;
        usize unit;
    };

    explicit Context(const Sections& sections);

    void index();
    void list_all_units();
    usize lookup(u64 address, FrameSink& sink);
    usize frames_in_unit(usize unit, u64 address, FrameSink& sink);
    Option<Slice<const u8>> name_of(usize unit, u64 die, bool& linkage);
    [[nodiscard]] usize unit_holding(u64 info_offset);
    [[nodiscard]] usize find_unit_at_or_before(u64 info_offset) const;
    void add_unit_ranges(usize unit);

    Sections sections_;
    bool indexed_ = false;
    // Units are numbered in the order they became known: first those that
    // .debug_aranges describes, then, once every unit had to be listed
    // (a lookup found no unit, or a reference pointed outside the known
    // ones), the rest.
    Vec<Unit> units_;
    Vec<usize> by_offset_;        // unit numbers in section order
    bool all_units_ = false;
    Vec<UnitRange> unit_ranges_;  // sorted by begin
    LineTable lines_only_;        // for files with line tables and no units
};

}  // namespace quon::symbolize::dwarf

#pragma GCC visibility pop
