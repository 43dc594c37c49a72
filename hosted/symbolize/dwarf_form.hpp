// Attribute values of debugging-information entries: every form of
// versions 2 to 5 (and the common vendor ones) is read or skipped by its
// size, so an entry can always be stepped over; only the values a lookup
// uses are kept.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "hosted/symbolize/cursor.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize::dwarf {

// How a unit encodes its values.
struct Encoding {
    u16 version = 0;
    u8 address_size = 8;
    bool offset64 = false;  // 64-bit DWARF: section offsets of 8 bytes
};

struct AttrValue {
    enum class Kind : u8 {
        Other,            // a block, an expression, a signature...: not used
        Address,          // number: the address
        AddressIndex,     // number: index into the unit's .debug_addr entries
        Constant,         // number: data, flags, constants (a data4/data8 may be an offset before version 4)
        String,           // bytes: the text inside .debug_info
        StrOffset,        // number: offset into .debug_str
        LineStrOffset,    // number: offset into .debug_line_str
        StrIndex,         // number: index into the unit's .debug_str_offsets entries
        UnitRef,          // number: offset from the start of the unit
        InfoRef,          // number: offset into .debug_info
        SecOffset,        // number: offset into another section
        RangeListIndex,   // number: index into the unit's .debug_rnglists offsets
    };
    Kind kind = Kind::Other;
    u64 number = 0;
    Slice<const u8> bytes;
};

// Reads one value of `form` (with `implicit` the abbreviation's constant
// for DW_FORM_implicit_const). False for a form of unknown size: nothing
// after it in the unit can be found then.
[[nodiscard]] bool read_attr_value(Cursor& c, u64 form, i64 implicit, const Encoding& enc, AttrValue& out);

}  // namespace quon::symbolize::dwarf

#pragma GCC visibility pop
