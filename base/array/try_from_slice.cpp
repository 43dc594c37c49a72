/*
 * Supplies the message for a slice of the wrong length and its two printed forms; Display takes
 * its text from description.
 */
#include "base/array/try_from_slice.hpp"

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"

namespace quon::array {

str description(const TryFromSliceError&) { return "could not convert slice to array"; }

}  // namespace quon::array

namespace quon::fmt {

Result Impl<array::TryFromSliceError, Display>::fmt(const array::TryFromSliceError& e, Formatter& f) {
    return f.pad(array::description(e));
}

Result Impl<array::TryFromSliceError, Debug>::fmt(const array::TryFromSliceError&, Formatter& f) {
    // The error has no fields, so a Unit stands in as the content.
    return f.debug_tuple("TryFromSliceError").field(Unit{}).finish();
}

}  // namespace quon::fmt
