// `Mmap`: a whole file mapped read-only, unmapped when dropped.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "hosted/path/path.hpp"

// The readers are the library's own business: none of their symbols is
// exported.
#pragma GCC visibility push(hidden)

namespace quon::symbolize {

class Mmap {
public:
    // None when the file cannot be opened, measured or mapped, or is empty.
    [[nodiscard]] static Option<Mmap> open(path::Path p);

    Mmap(Mmap&& other) noexcept : ptr_(other.ptr_), len_(other.len_) { other.ptr_ = nullptr; }
    Mmap& operator=(Mmap&& other) noexcept;
    Mmap(const Mmap&) = delete;
    Mmap& operator=(const Mmap&) = delete;
    ~Mmap();

    [[nodiscard]] Slice<const u8> bytes() const { return Slice<const u8>(ptr_, len_); }

private:
    Mmap(const u8* ptr, usize len) : ptr_(ptr), len_(len) {}
    const u8* ptr_;
    usize len_;
};

}  // namespace quon::symbolize

#pragma GCC visibility pop
