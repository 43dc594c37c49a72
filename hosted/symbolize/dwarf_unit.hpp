// One unit of .debug_info: its header, its abbreviations and root entry
// (read on first use), its functions with their inlined calls (walked on
// first lookup inside the unit) and its line table (decoded on first use).
// Everything a unit reads stays inside the unit or inside the section a
// value points into; a malformed unit turns itself off and nothing else.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/symbolize/dwarf_abbrev.hpp"
#include "hosted/symbolize/dwarf_form.hpp"
#include "hosted/symbolize/dwarf_line.hpp"
#include "hosted/symbolize/dwarf_range.hpp"
#include "hosted/symbolize/dwarf_sections.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize::dwarf {

struct UnitHeader {
    u64 offset = 0;  // of the unit in .debug_info
    u64 end = 0;     // one past its last byte
    u64 dies = 0;    // offset of its first entry
    u64 abbrev_offset = 0;
    Encoding enc;
    u8 unit_type = 0;
};

// The header of the unit at `offset`; false when none fits there (the
// units after it cannot be found then).
[[nodiscard]] bool read_unit_header(Slice<const u8> info, u64 offset, UnitHeader& out);

// The attributes of one entry that lookups use.
struct DieAttrs {
    enum Slot : u8 {
        Name, LinkageName, LowPc, HighPc, Ranges, AbstractOrigin, CompletedDeclaration, CallFile, CallLine, CallColumn,
        Sibling, StmtList, CompDir, StrOffsetsBase, AddrBase, RnglistsBase, SLOT_COUNT
    };
    u64 tag = 0;
    bool has_children = false;
    u32 present = 0;  // bit per slot
    AttrValue values[SLOT_COUNT];

    [[nodiscard]] bool has(Slot s) const { return (present >> s & 1) != 0; }
    [[nodiscard]] const AttrValue& get(Slot s) const { return values[s]; }
};

// A function with code: a subprogram, or a call inlined into one.
struct Function {
    u64 die;               // offset of its entry in .debug_info
    u32 first_inlined;     // its inlined calls, in tree order, in Unit::inlined
    u32 inlined_count;
};

struct Inlined {
    u64 die;
    u32 depth;             // 1: inlined into the function itself
    u32 subtree;           // inlined calls nested inside this one (they follow it)
    u32 first_range;
    u32 range_count;
    u64 call_file;
    u32 call_line;
    u32 call_column;
};

struct FunctionRange {
    u64 begin;
    u64 end;
    u32 function;
};

class Unit {
public:
    // A unit whose header is read on first use.
    explicit Unit(u64 offset) { header_.offset = offset; }
    // A unit whose header was read already.
    explicit Unit(const UnitHeader& header) : header_(header), header_known_(true) {}

    [[nodiscard]] u64 offset() const { return header_.offset; }
    // Reads the header once; false when no unit fits at the offset.
    [[nodiscard]] bool read_header(const Sections& s);
    // Valid once `read_header` succeeded.
    [[nodiscard]] const UnitHeader& header() const { return header_; }

    // Reads the abbreviations and the root entry once; false when the unit
    // cannot be read.
    [[nodiscard]] bool ready(const Sections& s);

    // Reads the entry at `offset` (from the start of .debug_info, inside
    // this unit's entries). Needs `ready`.
    [[nodiscard]] bool read_die_at(const Sections& s, u64 offset, DieAttrs& out) const;

    // The text of a string value; empty when it cannot be found.
    [[nodiscard]] Slice<const u8> string(const Sections& s, const AttrValue& v) const;

    // The .debug_info offset a reference value points at, when it lies
    // inside this unit's entries (a unit reference) or inside the section
    // (DW_FORM_ref_addr).
    [[nodiscard]] bool reference(const AttrValue& v, u64 info_len, u64& offset) const;

    // The address ranges the root entry states (low/high pc or a range
    // list); false when it states none.
    [[nodiscard]] bool root_ranges(const Sections& s, Vec<Range>& out);

    // The functions, walked on the first call; false for a malformed unit.
    [[nodiscard]] bool functions(const Sections& s);
    [[nodiscard]] Slice<const FunctionRange> function_ranges() const { return function_ranges_.as_slice(); }
    [[nodiscard]] const Function& function(u32 i) const { return functions_[i]; }
    [[nodiscard]] const Inlined& inlined(u32 i) const { return inlined_[i]; }
    [[nodiscard]] Slice<const Range> inlined_ranges(const Inlined& i) const {
        return Slice<const Range>(inlined_ranges_.data() + i.first_range, i.range_count);
    }

    // The line table, decoded on the first call; null when the unit has
    // none.
    [[nodiscard]] const UnitLines* lines(const Sections& s);

private:
    enum class State : u8 { Fresh, Ready, Broken };

    bool read_die(Cursor& c, const Abbrev& a, DieAttrs& out) const;
    bool address(const Sections& s, const AttrValue& v, u64& out) const;
    bool die_ranges(const Sections& s, const DieAttrs& d, Vec<Range>& out) const;
    bool walk(const Sections& s);
    [[nodiscard]] RangeContext range_context(const Sections& s) const;
    [[nodiscard]] Slice<const u8> bytes(const Sections& s) const;

    UnitHeader header_;
    bool header_known_ = false;
    bool header_broken_ = false;
    State state_ = State::Fresh;
    AbbrevTable abbrevs_;
    Slice<const u8> comp_dir_;
    bool has_stmt_list_ = false;
    u64 stmt_list_ = 0;
    u64 low_pc_ = 0;
    u64 addr_base_ = 0;
    u64 str_offsets_base_ = 0;
    u64 rnglists_base_ = 0;

    enum class Walk : u8 { NotYet, Done, Broken };
    Walk walk_ = Walk::NotYet;
    Vec<Function> functions_;
    Vec<Inlined> inlined_;
    Vec<Range> inlined_ranges_;
    Vec<FunctionRange> function_ranges_;  // sorted by begin

    bool lines_read_ = false;
    bool has_lines_ = false;
    UnitLines lines_;
};

}  // namespace quon::symbolize::dwarf

#pragma GCC visibility pop
