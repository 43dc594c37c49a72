// The printable test: whether a character may be shown as it is in the
// escaped (Debug) form of text, or must be written as an escape sequence.
//
// Printable are the characters assigned in Unicode 13.0.0 outside the general
// categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs, and U+0020. Values above
// U+10FFFF are not printable.
#pragma once

#include "base/core/types.hpp"

namespace quon::chars {

bool is_printable(char32_t c);

}  // namespace quon::chars
