/*
 * A null `ptr_` marks an object that owns no mapping: a move leaves its source so, and assignment
 * and destructor test it before unmapping, which releases each mapping once.
 */
#include "hosted/symbolize/mmap.hpp"

#include "hosted/fs/file.hpp"
#include "hosted/sys/unix/calls/map_file.hpp"

namespace quon::symbolize {

Option<Mmap> Mmap::open(path::Path p) {
    io::Result<fs::File> file = fs::File::open(p);
    if (file.is_err()) return None;
    io::Result<fs::Metadata> meta = file.value().metadata();
    // A zero length cannot be mapped, and the upper bound of half the address range keeps the cast
    // below lossless.
    if (meta.is_err() || meta.value().len() == 0 || meta.value().len() > usize(-1) / 2) return None;
    const usize len = static_cast<usize>(meta.value().len());
    const u8* ptr = sys::unix::map_file_readonly(file.value().as_raw_fd(), len);
    if (ptr == nullptr) return None;
    return Some(Mmap(ptr, len));
}

Mmap& Mmap::operator=(Mmap&& other) noexcept {
    if (this != &other) {
        if (ptr_ != nullptr) (void)sys::unix::munmap(const_cast<u8*>(ptr_), len_);
        ptr_ = other.ptr_;
        len_ = other.len_;
        other.ptr_ = nullptr;
    }
    return *this;
}

Mmap::~Mmap() {
    if (ptr_ != nullptr) (void)sys::unix::munmap(const_cast<u8*>(ptr_), len_);
}

}  // namespace quon::symbolize
