/*
 * Turns integer parsing and narrowing errors into text. The description overloads hold the fixed
 * messages, and both Display impls fetch their text there and hand it to pad, so the wording lives
 * in one place. Debug output is built separately from variant and type names, and the Debug form
 * of ParseIntError passes its kind on as a field, which the IntErrorKind impl prints.
 */
#include "base/num/error.hpp"

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"

namespace quon::num {

// The switch has no default on purpose-friendly grounds: a compiler that checks enum coverage can
// then point here when a kind is added.
str description(const ParseIntError& e) {
    switch (e.kind()) {
        case IntErrorKind::Empty:
            return "cannot parse integer from empty string";
        case IntErrorKind::InvalidDigit:
            return "invalid digit found in string";
        case IntErrorKind::PosOverflow:
            return "number too large to fit in target type";
        case IntErrorKind::NegOverflow:
            return "number too small to fit in target type";
        case IntErrorKind::Zero:
            return "number would be zero for non-zero type";
    }
    return "";  // not a kind: only a forged value gets here
}

str description(const TryFromIntError&) { return "out of range integral type conversion attempted"; }

}  // namespace quon::num

namespace quon::fmt {

Result Impl<num::IntErrorKind, Debug>::fmt(const num::IntErrorKind& kind, Formatter& f) {
    switch (kind) {
        case num::IntErrorKind::Empty:
            return f.write_str("Empty");
        case num::IntErrorKind::InvalidDigit:
            return f.write_str("InvalidDigit");
        case num::IntErrorKind::PosOverflow:
            return f.write_str("PosOverflow");
        case num::IntErrorKind::NegOverflow:
            return f.write_str("NegOverflow");
        case num::IntErrorKind::Zero:
            return f.write_str("Zero");
    }
    return f.write_str("");  // not a kind: only a forged value gets here
}

// pad takes the whole message as one string, so padding requested in the format spec applies
// around it.
Result Impl<num::ParseIntError, Display>::fmt(const num::ParseIntError& e, Formatter& f) {
    return f.pad(num::description(e));
}

Result Impl<num::ParseIntError, Debug>::fmt(const num::ParseIntError& e, Formatter& f) {
    const num::IntErrorKind kind = e.kind();
    return f.debug_struct("ParseIntError").field("kind", kind).finish();
}

Result Impl<num::TryFromIntError, Display>::fmt(const num::TryFromIntError& e, Formatter& f) {
    return f.pad(num::description(e));
}

// The error carries no data, so a Unit is passed as the field to produce the inner parentheses.
Result Impl<num::TryFromIntError, Debug>::fmt(const num::TryFromIntError&, Formatter& f) {
    return f.debug_tuple("TryFromIntError").field(Unit{}).finish();
}

}  // namespace quon::fmt
