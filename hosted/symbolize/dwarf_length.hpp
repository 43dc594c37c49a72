// The initial length that opens every unit and set of the debugging
// sections: four bytes, or 0xffffffff and eight bytes for 64-bit DWARF
// (whose section offsets are then eight bytes too).
#pragma once

#include "base/core/types.hpp"
#include "hosted/symbolize/cursor.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize::dwarf {

// Reads the length at the cursor. False for a reserved value or a length
// running past the data; the cursor then stands anywhere.
[[nodiscard]] inline bool read_initial_length(Cursor& c, u64& length, bool& offset64) {
    length = c.u32_le();
    offset64 = false;
    if (length == 0xffffffff) {
        length = c.u64_le();
        offset64 = true;
    } else if (length >= 0xfffffff0) {
        return false;
    }
    return !c.failed() && length <= c.remaining();
}

}  // namespace quon::symbolize::dwarf

#pragma GCC visibility pop
