// Each case compiles only while its error is switched off: the build checks
// that a malformed template, a missing or unused argument, or an argument
// without the asked formatting function is rejected at compile time, and
// that the same file compiles without the error.
#include "base/fmt/fmt.hpp"

namespace {

struct NoFormatting {};

class Null final : public quon::fmt::Write {
public:
    quon::fmt::Result write_str(quon::str) override { return quon::fmt::ok(); }
};

}  // namespace

int main() {
    Null out;
    const int value = 1;
    (void)value;
#if defined(CASE_UNMATCHED_OPEN)
    (void)quon::fmt::write(out, quon::fmt::format_args<"{">());
#elif defined(CASE_UNMATCHED_CLOSE)
    (void)quon::fmt::write(out, quon::fmt::format_args<"}">());
#elif defined(CASE_BAD_FORM)
    (void)quon::fmt::write(out, quon::fmt::format_args<"{:q}">(value));
#elif defined(CASE_POSITION_OUT_OF_RANGE)
    (void)quon::fmt::write(out, quon::fmt::format_args<"{1}">(value));
#elif defined(CASE_MISSING_ARGUMENT)
    (void)quon::fmt::write(out, quon::fmt::format_args<"{} {}">(value));
#elif defined(CASE_UNUSED_ARGUMENT)
    (void)quon::fmt::write(out, quon::fmt::format_args<"{}">(value, value));
#elif defined(CASE_NO_FORMATTING_FUNCTION)
    (void)quon::fmt::write(out, quon::fmt::format_args<"{}">(NoFormatting{}));
#elif defined(CASE_WRONG_INTERFACE)
    (void)quon::fmt::write(out, quon::fmt::format_args<"{:x}">(true));
#elif defined(CASE_NON_INTEGER_WIDTH)
    (void)quon::fmt::write(out, quon::fmt::format_args<"{:1$}">(value, quon::str("w")));
#else
    (void)quon::fmt::write(out, quon::fmt::format_args<"{} {:x} {0:1$}">(value, quon::usize{4}));
#endif
    return 0;
}
