/*
 * Turns a floating-point category into its bare variant name for debug output. A single switch
 * hands a fixed string to the formatter, and the result of that write goes back to the caller
 * unchanged.
 */
#include "base/num/fp_category.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::fmt {

Result Impl<num::FpCategory, Debug>::fmt(const num::FpCategory& c, Formatter& f) {
    switch (c) {
        case num::FpCategory::Nan:
            return f.write_str("Nan");
        case num::FpCategory::Infinite:
            return f.write_str("Infinite");
        case num::FpCategory::Zero:
            return f.write_str("Zero");
        case num::FpCategory::Subnormal:
            return f.write_str("Subnormal");
        case num::FpCategory::Normal:
            return f.write_str("Normal");
    }
    return f.write_str("");  // not a category: only a forged value gets here
}

}  // namespace quon::fmt
