// Lossy UTF-8: arbitrary bytes split into valid runs and broken sequences.
//
// Each chunk is a valid run (possibly empty) followed by a broken part of 0
// to 3 bytes: a maximal subpart of an ill-formed sequence, which the
// repaired text shows as one U+FFFD REPLACEMENT CHARACTER. Every input byte
// lies in exactly one `valid` or `broken` part, in order; only the last chunk
// may have an empty `broken` part.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/cursor.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"

namespace quon::text {

struct Utf8LossyChunk {
    str valid;
    Slice<const u8> broken;
};

// The chunks in order; a range: `for (Utf8LossyChunk c : lossy.chunks())`.
class Utf8LossyChunksIter : public iter::Iterable<Utf8LossyChunksIter, Utf8LossyChunk> {
public:
    explicit Utf8LossyChunksIter(Slice<const u8> source) : source_(source) {}

    // The next chunk, or none when no bytes remain.
    Option<Utf8LossyChunk> next();

private:
    Slice<const u8> source_;  // the bytes not yet split
};

// A view of bytes that may or may not be UTF-8.
class Utf8Lossy {
public:
    static Utf8Lossy from_bytes(Slice<const u8> bytes) { return Utf8Lossy(bytes); }
    static Utf8Lossy from_str(str s) { return Utf8Lossy(Slice<const u8>(s.bytes(), s.len())); }

    Utf8LossyChunksIter chunks() const { return Utf8LossyChunksIter(bytes_); }
    Slice<const u8> bytes() const { return bytes_; }

private:
    explicit Utf8Lossy(Slice<const u8> bytes) : bytes_(bytes) {}

    Slice<const u8> bytes_;
};

}  // namespace quon::text

namespace quon::fmt {

// The repaired text: valid runs as they are, one U+FFFD per broken part.
// Input that is valid throughout is padded like any text.
template <>
struct Impl<text::Utf8Lossy, Display> {
    static Result fmt(const text::Utf8Lossy& lossy, Formatter& f);
};
// The text between double quotes, valid runs escaped as a `str` is and each
// broken byte as \xNN (two lower-case hexadecimal digits).
template <>
struct Impl<text::Utf8Lossy, Debug> {
    static Result fmt(const text::Utf8Lossy& lossy, Formatter& f);
};
// `Utf8LossyChunk { valid: "ab", broken: [255] }`.
template <>
struct Impl<text::Utf8LossyChunk, Debug> {
    static Result fmt(const text::Utf8LossyChunk& chunk, Formatter& f);
};

}  // namespace quon::fmt
