// The DWARF line-table reader (versions 2 to 5): the source file, line and
// column of an address. The tables are decoded on the first lookup and
// indexed by address; a malformed unit yields no rows, for itself only.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"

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

class LineTable {
public:
    explicit LineTable(LineSections sections) : sections_(sections) {}

    // The row covering `address`, if any sequence holds it.
    [[nodiscard]] Option<Location> find(u64 address);

private:
    struct File {
        Slice<const u8> name;
        Slice<const u8> directory;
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

    void parse();
    void parse_unit(Slice<const u8> unit, bool offset64);

    LineSections sections_;
    bool parsed_ = false;
    Vec<File> files_;
    Vec<Row> rows_;
    Vec<Sequence> sequences_;  // sorted by start once parsed
};

}  // namespace quon::symbolize::dwarf

#pragma GCC visibility pop
