// `fmt::FixedWriter`: a sink over a byte buffer of fixed size that reports
// truncation, and `fmt::FixedBuffer<N>`, the same with its N bytes inside.
//
//     fmt::FixedBuffer<32> out;
//     if (quon::write<"{} items">(out, n).is_err() && out.truncated()) ...
//     use(out.as_str());
//
// A piece that does not fit is cut at the last character boundary that
// fits, so the text stays UTF-8; the sink is then marked truncated, the
// write fails with `fmt::Error` (which stops the template), and every later
// write fails without adding anything. Truncation is the only way this sink
// fails. Nothing is allocated.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/write.hpp"
#include "base/str/str.hpp"

namespace quon::fmt {

class FixedWriter : public Write {
public:
    // Writes into [buffer, buffer + capacity), which must outlive the sink.
    FixedWriter(char* buffer, usize capacity) : buf_(buffer), cap_(capacity), len_(0), truncated_(false) {}
    // The sink shares its buffer, so a copy would write over the original's text.
    FixedWriter(const FixedWriter&) = delete;
    FixedWriter& operator=(const FixedWriter&) = delete;

    Result write_str(str s) override {
        const usize n = s.len();
        if (n <= cap_ - len_ && !truncated_) [[likely]] {
            mem::copy_short(buf_ + len_, s.data(), n);
            len_ += n;
            return ok();
        }
        return write_cut(s);
    }

    // Spare room while nothing has been cut; the bytes of the buffer past
    // the text are not part of it and may hold anything.
    char* reserve(usize n) override { return n <= cap_ - len_ && !truncated_ ? buf_ + len_ : nullptr; }
    void commit(usize n) override { len_ += n; }

    // The text written so far: whole pieces and, after a truncation, the
    // part of the last piece that fitted.
    str as_str() const { return str::from_utf8_unchecked(buf_, len_); }
    usize len() const { return len_; }
    usize capacity() const { return cap_; }
    // Whether some text was dropped.
    bool truncated() const { return truncated_; }
    // Empties the buffer and clears the truncation mark.
    void clear() {
        len_ = 0;
        truncated_ = false;
    }

private:
    [[gnu::cold]] Result write_cut(str s);

    char* buf_;
    usize cap_;
    usize len_;  // invariant: len_ <= cap_, and buf_[0, len_) is UTF-8
    bool truncated_;
};

template <usize N>
class FixedBuffer final : public FixedWriter {
public:
    FixedBuffer() : FixedWriter(bytes_, N) {}

private:
    char bytes_[N];
};

}  // namespace quon::fmt
