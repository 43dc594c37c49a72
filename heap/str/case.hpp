// Whole-string case conversion (Unicode 13.0.0, full and
// language-independent mappings) into a new `String`.
//
// `to_lowercase` applies the one context-dependent rule: a capital sigma
// U+03A3 becomes the final form U+03C2 when it ends a word (a cased letter
// before it, none after it, case-ignorable characters skipped on both sides),
// and U+03C3 otherwise.
#pragma once

#include "base/str/str.hpp"
#include "heap/string/string.hpp"

namespace quon::text {

String to_lowercase(str s);
String to_uppercase(str s);

}  // namespace quon::text
