/*
 * Opens a directory as a stream and turns its records into entries one at a time. `readdir` puts
 * the stream and a copy of the path into one shared state, `next` pulls records from it, and an
 * entry carries its own record plus a handle on that state. Entry queries work from the record or
 * an `lstat` of the joined path, not from the stream.
 */
#include "hosted/sys/unix/fs/read_dir.hpp"

#include "hosted/sys/unix/calls/dir.hpp"
#include "hosted/sys/unix/fs/ops.hpp"
#include "hosted/sys_common/small_c_string.hpp"

namespace quon::sys::unix::fs {

namespace {

// Each test guards the next read, so nothing past the terminator is read: "." and ".." match,
// while ".a" stops at its second byte and "..a" at its third.
bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

Dir::~Dir() {
    // A moved-from `Dir` holds null, which keeps the stream from being closed twice.
    if (stream_ != nullptr) (void)unix::closedir(stream_);
}

path::PathBuf DirEntry::path() const { return dir_->root.as_path().join(path::Path::from_bytes(name_bytes())); }

io::Result<FileAttr> DirEntry::metadata() const { return lstat(path()); }

io::Result<FileType> DirEntry::file_type() const {
    u16 type = 0;
    switch (entry_.d_type) {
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

Option<io::Result<DirEntry>> ReadDir::next() {
    if (end_of_stream_) return None;
    DIR* stream = inner_->dirp.stream();
    for (;;) {
        compat::dirent record;
        compat::dirent* produced = nullptr;
        // A failure comes back as the return value; code 0 with `produced` null means the end of
        // the directory.
        const int code = compat::readdir_r(stream, &record, &produced);
        if (code != 0) [[unlikely]] {
            // The read's own error number: `errno` is not the read's to set.
            end_of_stream_ = true;
            return Some(io::Result<DirEntry>(Err(io::Error::from_raw_os_error(code))));
        }
        if (produced == nullptr) {
            end_of_stream_ = true;
            return None;
        }
        if (is_dot_or_dot_dot(record.d_name)) continue;
        // The entry copies the record, so it outlives this local, and its handle keeps the root
        // alive for `path`.
        return Some(io::Result<DirEntry>(Ok(DirEntry(record, inner_))));
    }
}

io::Result<ReadDir> readdir(path::Path p) {
    return sys_common::run_path_with_cstr(p, [&](const char* c_path) -> io::Result<ReadDir> {
        DIR* stream = unix::opendir(c_path);
        if (stream == nullptr) return Err(io::Error::last_os_error());
        return Ok(ReadDir(sync::Shared<InnerReadDir>::make(InnerReadDir{Dir(stream), p.to_path_buf()})));
    });
}

}  // namespace quon::sys::unix::fs
