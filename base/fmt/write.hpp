// `fmt::Write`: the sink interface every formatted output goes through.
//
// Only `write_str` is required. The interface has no out-of-line virtual
// member, so its vtable is emitted wherever it is used; code built with or
// without run-time type information can derive from it alike.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/str/str.hpp"

namespace quon::fmt {

// Writes `arguments` to `output`; the first error stops everything.
Result write(class Write& output, const Arguments& arguments);

// UTF-8 encoding of a Unicode scalar value into `buf`; returns the length (1 to 4).
constexpr usize encode_utf8(char32_t c, char* buf) {
    u32 v = static_cast<u32>(c);
    if (v < 0x80) {
        buf[0] = static_cast<char>(v);
        return 1;
    }
    if (v < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (v >> 6));
        buf[1] = static_cast<char>(0x80 | (v & 0x3F));
        return 2;
    }
    if (v < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | (v >> 12));
        buf[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (v & 0x3F));
        return 3;
    }
    buf[0] = static_cast<char>(0xF0 | (v >> 18));
    buf[1] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (v & 0x3F));
    return 4;
}

class Write {
public:
    virtual Result write_str(str text) = 0;

    // Encodes `c` as UTF-8 and writes it with `write_str`.
    virtual Result write_char(char32_t c) {
        char buf[4];
        usize n = encode_utf8(c, buf);
        return write_str(str::from_utf8_unchecked(buf, n));
    }

    // Runs the formatting engine with this sink as the output.
    virtual Result write_fmt(const Arguments& arguments) { return write(*this, arguments); }

protected:
    Write() = default;
    Write(const Write&) = default;
    Write& operator=(const Write&) = default;
    ~Write() = default;
};

}  // namespace quon::fmt
