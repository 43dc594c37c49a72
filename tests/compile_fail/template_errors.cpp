// Each case compiles only while its error is switched off: the build checks
// that a malformed template, a missing or unused argument, an argument
// without the asked formatting function, or an argument pack kept past the
// expression that made it is rejected at compile time, and that the same
// file compiles without the error.
#include "base/fmt/fmt.hpp"
#if defined(CASE_STORED_PACK)
#include "heap/fmt/format.hpp"
#endif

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
#elif defined(CASE_PRINTF_LETTER)
    (void)quon::fmt::write(out, quon::fmt::format_args<"{:>10.2f}">(2.5));
#elif defined(CASE_UNCLOSED_BRACE)
    (void)quon::fmt::write(out, quon::fmt::format_args<"total: {:>8">(value));
#elif defined(CASE_STORED_PACK)
    // Both values are temporaries that end with the declaration.
    auto args = quon::fmt::format_args<"{} {}\n">(quon::format<"{}">(value), 3.5 * 2);
    (void)quon::fmt::write(out, args);
#elif defined(CASE_BOUND_ARGUMENTS)
    // clang only: an `Arguments` bound to a reference outlives the pack.
    const quon::fmt::Arguments& args = quon::fmt::format_args<"{}">(3.5 * 2);
    (void)quon::fmt::write(out, args);
#else
    (void)quon::fmt::write(out, quon::fmt::format_args<"{} {:x} {0:1$}">(value, quon::usize{4}));
#endif
    return 0;
}
