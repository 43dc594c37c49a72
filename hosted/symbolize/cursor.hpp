// `Cursor`: the only way the readers look at file bytes. Every read is
// checked against the end of the data it was given; a read that does not fit
// returns 0 (or an empty slice) and makes the cursor failed for good, so a
// reader can run a whole record and check once at its end.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"

// The readers are the library's own business: none of their symbols is
// exported.
#pragma GCC visibility push(hidden)

namespace quon::symbolize {

class Cursor {
public:
    Cursor() = default;
    explicit Cursor(Slice<const u8> data) : data_(data) {}

    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] usize position() const { return pos_; }
    [[nodiscard]] usize remaining() const { return failed_ ? 0 : data_.len() - pos_; }
    [[nodiscard]] bool at_end() const { return remaining() == 0; }

    // Moves to `offset` from the start; past the end fails.
    void seek(usize offset) {
        if (offset > data_.len()) return fail();
        pos_ = offset;
    }
    void skip(usize count) {
        if (count > remaining()) return fail();
        pos_ += count;
    }

    u8 u8_() { return static_cast<u8>(read_le(1)); }
    u16 u16_le() { return static_cast<u16>(read_le(2)); }
    u32 u32_le() { return static_cast<u32>(read_le(4)); }
    u64 u64_le() { return read_le(8); }
    u32 u32_be() { return static_cast<u32>(read_be(4)); }
    u64 u64_be() { return read_be(8); }

    // `count` bytes as a slice of the data.
    Slice<const u8> bytes(usize count) {
        if (count > remaining()) {
            fail();
            return {};
        }
        Slice<const u8> out(data_.data() + pos_, count);
        pos_ += count;
        return out;
    }

    // The bytes up to the next 0 (not included), which is consumed; without
    // one, the rest of the data.
    Slice<const u8> c_string() {
        const usize start = pos_;
        const usize end = failed_ ? pos_ : data_.len();
        usize i = start;
        while (i < end && data_[i] != 0) ++i;
        pos_ = i < end ? i + 1 : end;
        return Slice<const u8>(data_.data() + start, i - start);
    }

    // Unsigned and signed LEB128; more than 64 bits of value fail.
    u64 uleb();
    i64 sleb();

private:
    void fail() {
        failed_ = true;
        pos_ = data_.len();
    }
    u64 read_le(usize n) {
        if (n > remaining()) {
            fail();
            return 0;
        }
        u64 v = 0;
        for (usize i = 0; i < n; ++i) v |= static_cast<u64>(data_[pos_ + i]) << (8 * i);
        pos_ += n;
        return v;
    }
    u64 read_be(usize n) {
        if (n > remaining()) {
            fail();
            return 0;
        }
        u64 v = 0;
        for (usize i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
        pos_ += n;
        return v;
    }

    Slice<const u8> data_;
    usize pos_ = 0;
    bool failed_ = false;
};

// `data[offset, offset + length)` when it lies inside `data` (no overflow),
// else none (an empty slice and false).
[[nodiscard]] inline bool sub_slice(Slice<const u8> data, u64 offset, u64 length, Slice<const u8>& out) {
    if (offset > data.len() || length > data.len() - offset) return false;
    out = Slice<const u8>(data.data() + offset, static_cast<usize>(length));
    return true;
}

// Whether the two byte strings are equal.
[[nodiscard]] inline bool same_bytes(Slice<const u8> a, Slice<const u8> b) {
    if (a.len() != b.len()) return false;
    for (usize i = 0; i < a.len(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace quon::symbolize

#pragma GCC visibility pop
