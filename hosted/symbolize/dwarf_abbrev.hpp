// One abbreviation table of .debug_abbrev: for each code, the tag, whether
// entries have children, and its attributes with their forms.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize::dwarf {

struct AttrForm {
    u64 name;
    u64 form;
    i64 implicit;  // DW_FORM_implicit_const's value, else 0
};

struct Abbrev {
    u64 code;
    u64 tag;
    bool has_children;
    u32 first_attr;  // into the table's attribute list
    u32 attr_count;
};

class AbbrevTable {
public:
    // Reads the table at `offset`. False when it runs past the section or
    // is otherwise malformed (the unit using it is then unreadable).
    [[nodiscard]] bool parse(Slice<const u8> section, u64 offset);

    // The abbreviation for `code`, null when the table has none.
    [[nodiscard]] const Abbrev* find(u64 code) const;
    [[nodiscard]] Slice<const AttrForm> attrs(const Abbrev& a) const {
        return Slice<const AttrForm>(attrs_.data() + a.first_attr, a.attr_count);
    }

private:
    Vec<Abbrev> abbrevs_;  // sorted by code
    Vec<AttrForm> attrs_;
    bool dense_ = true;    // abbrevs_[i].code == i + 1 for every entry
};

}  // namespace quon::symbolize::dwarf

#pragma GCC visibility pop
