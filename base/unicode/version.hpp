// The version of the Unicode Character Database behind every table of the
// library (properties, case mapping, the printable test).
#pragma once

#include "base/core/types.hpp"

namespace quon::unicode {

struct UnicodeVersion {
    u8 major;
    u8 minor;
    u8 update;

    friend constexpr bool operator==(UnicodeVersion, UnicodeVersion) = default;
};

inline constexpr UnicodeVersion UNICODE_VERSION{13, 0, 0};

}  // namespace quon::unicode
