// The texts of `SystemTimeError`.
#include "hosted/time/system_time_error.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"

namespace quon::time {

// Holds the fixed wording for a failed time difference; both sentence forms ignore the stored
// duration, and the debug form alone prints `later_by_`, as a one-field tuple.
str SystemTimeError::description() const { return "other time was not earlier than self"; }

fmt::Result SystemTimeError::display(fmt::Formatter& f) const {
    return f.write_str("second time provided was later than self");
}

fmt::Result SystemTimeError::debug(fmt::Formatter& f) const {
    return f.debug_tuple("SystemTimeError").field(later_by_).finish();
}

}  // namespace quon::time
