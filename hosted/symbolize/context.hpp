// The DWARF address-to-line context of one image: built from the image's
// debugging sections, it yields the function frames at an address,
// innermost inlined function first, each with its name and its source
// location when the debugging information records them.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "hosted/symbolize/dwarf_line.hpp"

// The readers are the library's own business: none of their symbols is
// exported.
#pragma GCC visibility push(hidden)

namespace quon::symbolize::dwarf {

// The sections a context reads, found by their ELF names (".debug_info")
// or the Mach-O names they stand for ("__debug_info"); an absent section is
// empty.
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
};

// One function frame at an address. The bytes point into the image's
// sections (or the mapping's stash) and live as long as the context.
struct Frame {
    Option<Slice<const u8>> name;  // the linkage name, else the plain name
    Option<Location> location;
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
    explicit Context(const Sections& sections);

    Sections sections_;
    LineTable lines_;
};

}  // namespace quon::symbolize::dwarf

#pragma GCC visibility pop
