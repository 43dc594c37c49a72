// The panic handler of the freestanding-layer tests: formats the message and
// throws it, so that EXPECT_PANIC can check it in-process.
#include <string>

#include "base/fmt/fmt.hpp"
#include "base/panic/panic_info.hpp"
#include "support/panic_capture.hpp"

namespace {

class StringSink final : public quon::fmt::Write {
public:
    quon::fmt::Result write_str(quon::str s) override {
        text.append(s.data(), s.len());
        return quon::fmt::ok();
    }
    std::string text;
};

}  // namespace

extern "C" void quon_begin_unwind(const quon::PanicInfo* info) {
    StringSink sink;
    if (info->message().is_some()) (void)quon::fmt::write(sink, *info->message().value());
    const quon::Location& loc = info->location();
    throw quon::test::CapturedPanic{sink.text, std::string(loc.file().data(), loc.file().len()), loc.line(),
                                    loc.column()};
}
