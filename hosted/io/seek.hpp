// `SeekFrom` and the interface `Seek` of streams with a movable position.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "hosted/io/error.hpp"

namespace quon::io {

// A seek target: an offset from the start, from the end, or from the
// current position.
class SeekFrom {
public:
    enum class Tag : u8 { Start, End, Current };

    static constexpr SeekFrom Start(u64 offset) { return SeekFrom(Tag::Start, static_cast<i64>(offset)); }
    static constexpr SeekFrom End(i64 offset) { return SeekFrom(Tag::End, offset); }
    static constexpr SeekFrom Current(i64 offset) { return SeekFrom(Tag::Current, offset); }

    constexpr Tag tag() const { return tag_; }
    // The offset of `Start`.
    constexpr u64 start() const { return static_cast<u64>(offset_); }
    // The signed offset of `End` and `Current`.
    constexpr i64 offset() const { return offset_; }

    friend constexpr bool operator==(SeekFrom a, SeekFrom b) { return a.tag_ == b.tag_ && a.offset_ == b.offset_; }

private:
    constexpr SeekFrom(Tag tag, i64 offset) : tag_(tag), offset_(offset) {}

    Tag tag_;
    i64 offset_;  // a `Start` offset is kept as its 64 bits
};

// A stream with a position. One slot: seek (required).
class Seek {
public:
    // Moves the position; returns the new position counted from the start.
    virtual Result<u64> seek(SeekFrom target) = 0;

protected:
    Seek() = default;
    Seek(const Seek&) = default;
    Seek& operator=(const Seek&) = default;
    ~Seek() = default;
};

}  // namespace quon::io

namespace quon::fmt {

// The variant with its number: `Start(0)`, `End(-2)`, `Current(5)`.
template <>
struct Impl<io::SeekFrom, Debug> {
    static Result fmt(const io::SeekFrom& s, Formatter& f);
};

}  // namespace quon::fmt
