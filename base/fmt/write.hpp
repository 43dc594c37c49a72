// `fmt::Write`: the sink interface every formatted output goes through.
//
// Only `write_str` is required. The interface has no out-of-line virtual
// member, so its vtable is emitted wherever it is used; code built with or
// without run-time type information can derive from it alike.
//
// A sink whose text is one contiguous buffer may also lend its spare room
// (`reserve` and `commit`), so that a number can be rendered in place rather
// than on the stack and copied: the copy reads bytes that were just stored
// piecewise, which the processor cannot forward from its store queue and
// must wait for. The text is the same either way.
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

    // Room for at least `n` bytes right after the text written so far, or
    // null when the sink lends none (the default: the caller then writes
    // with `write_str`). The room's bytes join the text only through
    // `commit`, and no other write may come in between. The caller may store
    // anything in the whole room; what is not committed stays outside the
    // text, with unspecified contents.
    virtual char* reserve(usize n) {
        (void)n;
        return nullptr;
    }
    // Appends the first `n` bytes of the room the last `reserve` returned
    // (n at most the count reserved; the bytes are UTF-8). Cannot fail.
    virtual void commit(usize n) { (void)n; }

protected:
    Write() = default;
    Write(const Write&) = default;
    Write& operator=(const Write&) = default;
    ~Write() = default;
};

// Writes the texts one after another: in one go into the sink's spare room
// when it lends enough, otherwise with one `write_str` each (an empty text is
// skipped). The text written is the same either way.
template <class... Texts>
[[gnu::always_inline]] inline Result write_joined(Write& output, const Texts&... texts) {
    const usize total = (static_cast<const str&>(texts).len() + ...);
    if (char* room = output.reserve(total)) {
        usize at = 0;
        ((mem::copy_short(room + at, static_cast<const str&>(texts).data(), static_cast<const str&>(texts).len()),
          at += static_cast<const str&>(texts).len()),
         ...);
        output.commit(total);
        return ok();
    }
    bool failed = false;
    ((failed = failed || (!static_cast<const str&>(texts).is_empty() &&
                          output.write_str(static_cast<const str&>(texts)).is_err())),
     ...);
    return failed ? err() : ok();
}

}  // namespace quon::fmt
