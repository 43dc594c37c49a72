// The DWARF line-table reader (versions 2 to 5): the source file, line and
// column of an address. One unit's table is decoded at a time, when a lookup
// first needs it, and indexed by address; a malformed table yields no rows,
// for its own unit only.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/symbolize/dwarf_range.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize::dwarf {

struct LineSections {
    Slice<const u8> debug_line;
    Slice<const u8> debug_line_str;
    Slice<const u8> debug_str;
};

struct Location {
    Slice<const u8> directory;  // empty when unknown or when `file` is absolute
    Slice<const u8> file;
    u32 line;
    u32 column;  // 0: unknown
};

// The line table of one unit.
class UnitLines {
public:
    UnitLines() = default;

    // Decodes the table at `offset` of .debug_line. `comp_dir` is the unit's
    // compilation directory: directory 0 before version 5, and the base of
    // relative directories (empty: unknown; version 5 then uses its own
    // directory 0). A malformed table gives an empty one.
    [[nodiscard]] static UnitLines parse(const LineSections& sections, u64 offset, Slice<const u8> comp_dir);

    // The row covering `address`, if a sequence holds it and it names a
    // file and a line (line 0 stands for no source line).
    [[nodiscard]] Option<Location> find(u64 address) const;

    // File `index` of the table (numbered as the unit's version numbers
    // them) with the given line and column: a call site's location. None
    // for line 0.
    [[nodiscard]] Option<Location> file_location(u64 index, u32 line, u32 column) const;

    // Appends the address ranges the sequences cover.
    void append_ranges(Vec<Range>& out) const;

private:
    struct File {
        Slice<const u8> name;
        usize directory;  // index into directories_, or NO_DIRECTORY
    };
    struct Span {
        usize start;
        usize len;
    };
    struct Row {
        u64 address;
        u32 file;  // index into `files_`, or u32(-1) for none
        u32 line;
        u32 column;
    };
    struct Sequence {
        u64 start;
        u64 end;
        usize first_row;
        usize rows;
    };
    static constexpr usize NO_DIRECTORY = ~usize{0};

    bool decode(const LineSections& sections, Slice<const u8> unit, bool offset64, Slice<const u8> comp_dir);
    void add_directory(Slice<const u8> raw, Slice<const u8> base);
    Location location_of(const File& f, u32 line, u32 column) const;

    Vec<u8> paths_;           // the full directories, one after another
    Vec<Span> directories_;   // each directory's bytes in `paths_`
    Vec<File> files_;
    Vec<Row> rows_;
    Vec<Sequence> sequences_;  // sorted by start
};

// Every unit's table of a whole .debug_line, decoded on the first lookup
// (without the units' compilation directories).
class LineTable {
public:
    explicit LineTable(LineSections sections) : sections_(sections) {}

    [[nodiscard]] Option<Location> find(u64 address);

private:
    LineSections sections_;
    bool parsed_ = false;
    Vec<UnitLines> units_;
};

}  // namespace quon::symbolize::dwarf

#pragma GCC visibility pop
