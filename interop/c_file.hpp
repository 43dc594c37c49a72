// A sink that writes to a C stream (`FILE*`), for C++ callers that print
// through the C library: `quon::writeln<"{} of {}">(quon::CFileWriter(stdout), a, b)`.
// The library itself never includes this header.
//
// Each formatted piece is one `fwrite` (an empty piece is none); the stream
// does its own buffering, so the sink keeps no buffer and adds no copy, and
// text written through it and through `printf` stays in order. A short
// write fails with `fmt::Error`, which stops the template; the stream's
// error indicator (`ferror`) and `errno` say why. Nothing is flushed: that
// stays the stream's business (`fflush`, a newline on a line-buffered
// terminal, or `exit`).
#pragma once

#include "base/core/requirements.hpp"

#include <cstdio>

#include "base/fmt/argument.hpp"
#include "base/fmt/write.hpp"
#include "base/str/str.hpp"

namespace quon {

class CFileWriter final : public fmt::Write {
public:
    // Writes to `stream`, which must stay open while the sink is used.
    explicit CFileWriter(std::FILE* stream) : stream_(stream) {}

    fmt::Result write_str(str s) override {
        if (s.len() == 0) return fmt::ok();
        return std::fwrite(s.data(), 1, s.len(), stream_) == s.len() ? fmt::ok() : fmt::err();
    }

    std::FILE* stream() const { return stream_; }

private:
    std::FILE* stream_;
};

}  // namespace quon
