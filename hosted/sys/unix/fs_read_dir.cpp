/*
 * Lists a directory through a shared open stream. `readdir` opens the stream and stores it with a
 * copy of the path, `next` reads one record after another and hands out entries that share that
 * state, and the destructor of `Dir` closes the stream when the state goes.
 */
#include "hosted/sys/unix/fs_read_dir.hpp"

#include "hosted/ffi/c_str.hpp"
#include "hosted/sys/unix/calls/dir.hpp"

namespace quon::sys::unix::fs {

namespace {

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

Dir::~Dir() {
    if (stream_ != nullptr) (void)unix::closedir(stream_);
}

path::PathBuf DirEntry::path() const { return dir_->root.as_path().join(path::Path::from_bytes(name_bytes())); }

Option<io::Result<DirEntry>> ReadDir::next() {
    // Once set, the flag is not cleared, so neither a failed nor a finished stream is read again.
    if (end_of_stream_) return None;
    DIR* stream = inner_->dirp.stream();
    for (;;) {
        compat::dirent record;
        compat::dirent* produced = nullptr;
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
        return Some(io::Result<DirEntry>(Ok(DirEntry(record, inner_))));
    }
}

io::Result<ReadDir> readdir(path::Path p) {
    // The terminated copy must outlive the `opendir` call, since `as_ptr` points into it. A path
    // with an inner 0 byte is refused here, before the system is asked.
    Result<ffi::CString, ffi::NulError> c_path = ffi::CString::new_(p.as_bytes());
    if (c_path.is_err()) [[unlikely]]
        return Err(io::from(static_cast<ffi::NulError&&>(c_path.error())));
    DIR* stream = unix::opendir(c_path.value().as_ptr());
    if (stream == nullptr) return Err(io::Error::last_os_error());
    return Ok(ReadDir(sync::Shared<InnerReadDir>::make(InnerReadDir{Dir(stream), p.to_path_buf()})));
}

}  // namespace quon::sys::unix::fs
