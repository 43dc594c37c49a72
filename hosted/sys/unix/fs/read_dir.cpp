#include "hosted/sys/unix/fs/read_dir.hpp"

#include "base/alloc/layout.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/oom.hpp"
#include "hosted/sys/unix/calls/dir.hpp"
#include "hosted/sys/unix/fs/ops.hpp"
#include "hosted/sys_common/small_c_string.hpp"

namespace quon::sys::unix::fs {

u8* EntryName::copy_out(const u8* bytes, usize len) {
    const alloc::Layout layout = alloc::Layout::from_size_align_unchecked(len, 1);
    u8* block = static_cast<u8*>(alloc::Global().allocate(layout));
    if (block == nullptr) [[unlikely]]
        alloc::handle_alloc_error(layout);
    __builtin_memcpy(block, bytes, len);
    return block;
}

void EntryName::release(u8* block, usize len) {
    alloc::Global().deallocate(block, alloc::Layout::from_size_align_unchecked(len, 1));
}

Dir::~Dir() {
    if (stream_ != nullptr) (void)unix::closedir(stream_);
}

path::PathBuf DirEntry::path() const { return dir_->root.as_path().join(path::Path::from_bytes(name_bytes())); }

io::Result<FileAttr> DirEntry::metadata() const { return lstat(path()); }

io::Result<FileType> DirEntry::file_type() const {
    u16 type = 0;
    switch (d_type_) {
        case DT_FIFO: type = FileType::FIFO; break;
        case DT_CHR: type = FileType::CHAR_DEVICE; break;
        case DT_DIR: type = FileType::DIRECTORY; break;
        case DT_BLK: type = FileType::BLOCK_DEVICE; break;
        case DT_REG: type = FileType::REGULAR; break;
        case DT_LNK: type = FileType::SYMLINK; break;
        case DT_SOCK: type = FileType::SOCKET; break;
        default: return file_type_slow();
    }
    return Ok(FileType::from_mode(type));
}

io::Result<FileType> DirEntry::file_type_slow() const {
    io::Result<FileAttr> attr = metadata();
    if (attr.is_err()) return Err(static_cast<io::Error&&>(attr.error()));
    return Ok(attr.value().file_type());
}

int ReadDir::read_record(compat::dirent& record) {
    if (end_of_stream_) return END;
    DIR* stream = inner_->dirp.stream();
    for (;;) {
        compat::dirent* produced = nullptr;
        const int code = compat::readdir_r(stream, &record, &produced);
        if (code != 0) [[unlikely]] {
            // The read's own error number: `errno` is not the read's to set.
            end_of_stream_ = true;
            return code;
        }
        if (produced == nullptr) {
            end_of_stream_ = true;
            return END;
        }
        if (!is_dot_or_dot_dot(record.d_name)) return RECORD;
    }
}

Option<io::Result<DirEntry>> ReadDir::next() {
    compat::dirent record;
    const int step = read_record(record);
    if (step == RECORD) [[likely]]
        return Some(io::Result<DirEntry>(Ok(DirEntry(record, inner_))));
    if (step == END) return None;
    return Some(io::Result<DirEntry>(Err(io::Error::from_raw_os_error(step))));
}

io::Result<ReadDir> readdir(path::Path p) {
    return sys_common::run_path_with_cstr(p, [&](const char* c_path) -> io::Result<ReadDir> {
        DIR* stream = unix::opendir(c_path);
        if (stream == nullptr) return Err(io::Error::last_os_error());
        return Ok(ReadDir(sync::Shared<InnerReadDir>::make(InnerReadDir{Dir(stream), p.to_path_buf()})));
    });
}

}  // namespace quon::sys::unix::fs
