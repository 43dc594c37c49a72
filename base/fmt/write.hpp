// `fmt::Write`: the sink interface every formatted output goes through.
//
// Only `write_str` is required. The interface has no out-of-line virtual
// member, so its vtable is emitted wherever it is used; code built with or
// without run-time type information can derive from it alike.
#pragma once

#include "base/chars/utf8.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/str/str.hpp"

namespace quon::fmt {

// Writes `arguments` to `output`; the first error stops everything.
Result write(class Write& output, const Arguments& arguments);

// UTF-8 encoding of `c` into `buf` (room for 4 bytes); returns the length.
inline usize encode_utf8(char32_t c, char* buf) { return chars::encode_utf8_raw(c, reinterpret_cast<u8*>(buf)); }

class Write {
public:
    virtual Result write_str(str text) = 0;

    // Encodes `c` as UTF-8 and writes it with `write_str`.
    virtual Result write_char(char32_t c) {
        const chars::EncodedUtf8 e = chars::encode_utf8(c);
        return write_str(e.as_str());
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
