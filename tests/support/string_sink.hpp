// A `fmt::Write` sink collecting into a std::string, and `render`, which
// formats a template into one: the everyday tool of the formatting tests.
#pragma once

#include <string>

#include "base/fmt/fmt.hpp"

namespace quon::test {

class StringSink final : public fmt::Write {
public:
    fmt::Result write_str(str s) override {
        text.append(s.data(), s.len());
        return fmt::ok();
    }
    std::string text;
};

template <fmt::FixedString S, class... Ts>
std::string render(const Ts&... values) {
    StringSink sink;
    fmt::Result r = fmt::write(sink, fmt::format_args<S>(values...));
    if (r.is_err()) return "<fmt::Error>";
    return sink.text;
}

}  // namespace quon::test
