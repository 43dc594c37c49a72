// Membership tests of the Unicode 13.0.0 character properties.
//
// Each `lookup` answers for any 32-bit value: values above U+10FFFF belong to
// no set. The tables are constant and the lookups never allocate.
#pragma once

#include "base/core/types.hpp"

namespace quon::unicode {

// Alphabetic.
namespace alphabetic {
bool lookup(char32_t c);
}
// Case_Ignorable.
namespace case_ignorable {
bool lookup(char32_t c);
}
// Cased.
namespace cased {
bool lookup(char32_t c);
}
// Control characters, general category Cc: U+0000-U+001F and U+007F-U+009F.
namespace cc {
constexpr bool lookup(char32_t c) {
    const u32 v = static_cast<u32>(c);
    return v <= 0x1F || (v >= 0x7F && v <= 0x9F);
}
}  // namespace cc
// Grapheme_Extend.
namespace grapheme_extend {
bool lookup(char32_t c);
}
// Lowercase.
namespace lowercase {
bool lookup(char32_t c);
}
// Numbers: general categories Nd, Nl and No.
namespace n {
bool lookup(char32_t c);
}
// Uppercase.
namespace uppercase {
bool lookup(char32_t c);
}
// White_Space.
namespace white_space {
bool lookup(char32_t c);
}

}  // namespace quon::unicode
