// Formatting functions of the float types f32 (`float`) and f64 (`double`):
// Display (plain decimal), Debug (plain decimal with at least one fractional
// digit), LowerExp and UpperExp (scientific notation).
//
// Without a precision each prints the shortest digits that read back to the
// same value; with a precision p, Display and Debug print exactly p
// fractional digits and the exponent forms p + 1 significant digits, all
// correctly rounded (ties to even). Debug keeps the sign of negative zero.
#pragma once

#include "base/fmt/argument.hpp"

namespace quon::fmt {

#define QUON_FLOAT_IMPL(Type, Interface)                 \
    template <>                                          \
    struct Impl<Type, Interface> {                       \
        static Result fmt(const Type& v, Formatter& f); \
    };
QUON_FLOAT_IMPL(double, Display)
QUON_FLOAT_IMPL(double, Debug)
QUON_FLOAT_IMPL(double, LowerExp)
QUON_FLOAT_IMPL(double, UpperExp)
QUON_FLOAT_IMPL(float, Display)
QUON_FLOAT_IMPL(float, Debug)
QUON_FLOAT_IMPL(float, LowerExp)
QUON_FLOAT_IMPL(float, UpperExp)
#undef QUON_FLOAT_IMPL

}  // namespace quon::fmt
