// The Debug form of platform text (OS strings, paths): arbitrary bytes shown
// as a quoted string.
//
// The bytes are split into lossy chunks. Each valid run is written with the
// character Debug escape, grapheme extenders escaped too (so a combining mark
// cannot attach itself to the opening quote or to an escape); each byte of a
// broken sequence is written as \xNN with two upper-case hexadecimal digits.
// The output goes straight to the sink: width, precision and fill do not
// apply. The first failed write ends the form with `fmt::Error`.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/formatter.hpp"
#include "base/slice/slice.hpp"

namespace quon::sys_common::bytestring {

fmt::Result debug_fmt_bytestring(Slice<const u8> bytes, fmt::Formatter& f);

}  // namespace quon::sys_common::bytestring
