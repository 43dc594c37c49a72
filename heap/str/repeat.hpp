// Repeating a text.
#pragma once

#include "base/core/types.hpp"
#include "base/str/str.hpp"
#include "heap/string/string.hpp"

namespace quon::text {

// `s` written `n` times, in a string of exactly that capacity. Panics with
// "capacity overflow" when the total length exceeds 2^64 - 1. The text is
// copied once, then the filled part doubles by copying itself, so the work
// is about log2(n) copies.
String repeat(str s, usize n);

}  // namespace quon::text
