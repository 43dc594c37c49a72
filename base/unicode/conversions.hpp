// Full, language-independent case mapping of single characters (Unicode
// 13.0.0). A mapping yields one to three characters; unused slots hold
// U+0000. The context-dependent lower case of U+03A3 (final sigma) is not
// applied here: the string conversions decide it from the surrounding text.
#pragma once

#include "base/core/types.hpp"

namespace quon::unicode {

// The result of a mapping: `chars[0]` always holds a character; `chars[1]`
// and `chars[2]` hold U+0000 when the mapping is shorter.
struct CaseMapping {
    char32_t chars[3];

    friend constexpr bool operator==(const CaseMapping&, const CaseMapping&) = default;
};

// One row of a conversion table: a character and its mapping.
struct CaseTableEntry {
    char32_t key;
    char32_t value[3];
};

namespace conversions {

// The lower-case (upper-case) mapping of `c`; a character without one (and
// any value above U+10FFFF) maps to itself followed by two U+0000.
CaseMapping to_lower(char32_t c);
CaseMapping to_upper(char32_t c);

}  // namespace conversions

}  // namespace quon::unicode
