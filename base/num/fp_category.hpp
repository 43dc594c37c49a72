// The classification of a floating-point value.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"

namespace quon::num {

enum class FpCategory : u8 { Nan, Infinite, Zero, Subnormal, Normal };

}  // namespace quon::num

namespace quon::fmt {

// The variant name, written as it is (no width or fill).
template <>
struct Impl<num::FpCategory, Debug> {
    static Result fmt(const num::FpCategory& c, Formatter& f);
};

}  // namespace quon::fmt
