// The buffer size of a buffered reader or writer made without an explicit
// capacity.
#pragma once

#include "base/core/types.hpp"

namespace quon::io {

inline constexpr usize DEFAULT_BUF_SIZE = 8192;

}  // namespace quon::io
