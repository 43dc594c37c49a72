// One abbreviation table of .debug_abbrev: for each code, the tag, whether
// entries have children, and the attribute specifications.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize::dwarf {

struct AttrSpec {
    u64 name;
    u64 form;
    i64 implicit;  // DW_FORM_implicit_const's value, else 0
};

struct Abbrev {
    u64 code;
    u64 tag;
    bool has_children;
    u32 first_spec;  // into the table's specifications
    u32 spec_count;
};

class AbbrevTable {
public:
    // Reads the table at `offset`. False when it runs past the section or
    // is otherwise malformed (the unit using it is then unreadable).
    [[nodiscard]] bool parse(Slice<const u8> section, u64 offset);

    // The abbreviation for `code`, null when the table has none.
    [[nodiscard]] const Abbrev* find(u64 code) const;
    [[nodiscard]] Slice<const AttrSpec> specs(const Abbrev& a) const {
        return Slice<const AttrSpec>(specs_.data() + a.first_spec, a.spec_count);
    }

private:
    Vec<Abbrev> abbrevs_;  // sorted by code
    Vec<AttrSpec> specs_;
    bool dense_ = true;    // abbrevs_[i].code == i + 1 for every entry
};

}  // namespace quon::symbolize::dwarf

#pragma GCC visibility pop
