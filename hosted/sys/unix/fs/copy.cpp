#include "hosted/sys/unix/fs/copy.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>

#include "hosted/sys/unix/compat/copyfile.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/fs/file.hpp"
#include "hosted/sys/unix/fs/open_options.hpp"
#include "hosted/sys/unix/weak.hpp"
#include "hosted/sys_common/small_c_string.hpp"

namespace quon::sys::unix::fs {

namespace {

// Goes from true to false once, when a clone attempt meets ENOSYS. Two
// threads may both make the attempt and both clear it: a plain word
// suffices, read and written without ordering.
std::atomic<bool> HAS_FCLONEFILEAT{true};

constinit Weak FCLONEFILEAT("fclonefileat");
using FclonefileatFn = int (*)(int source, int dir, const char* destination, u32 flags);

[[gnu::cold]] io::Error not_regular() {
    return io::Error::new_(io::ErrorKind::InvalidInput, "the source path is not an existing regular file");
}

[[gnu::cold]] io::Error same_file() {
    return io::Error::new_(io::ErrorKind::InvalidInput, "the source and destination are the same file");
}

template <class T, class U>
[[gnu::cold]] io::Result<T> error_of(io::Result<U>& failed) {
    return Err(static_cast<io::Error&&>(failed.error()));
}

// The copy state, released on every path.
class CopyState {
public:
    CopyState() : state_(compat::copyfile_state_alloc()) {}
    CopyState(const CopyState&) = delete;
    CopyState& operator=(const CopyState&) = delete;
    ~CopyState() { (void)compat::copyfile_state_free(state_); }

    compat::copyfile_state_t get() const { return state_; }

private:
    compat::copyfile_state_t state_;  // null when the allocation failed
};

enum class Clone : u8 { Done, NotDone };

// One clone attempt, when clones are still believed to exist.
io::Result<Clone> try_clone(const File& source, const char* to) {
    if (!HAS_FCLONEFILEAT.load(std::memory_order_relaxed)) return Ok(Clone::NotDone);
    int error = ENOSYS;
    if (const auto clone = FCLONEFILEAT.get<FclonefileatFn>()) [[unlikely]] {
        if (clone(source.fd().raw(), AT_FDCWD, to, 0) == 0) return Ok(Clone::Done);
        error = *compat::__error();
    }
    switch (error) {
        case EEXIST:
        case EXDEV:
        case ENOTSUP: return Ok(Clone::NotDone);
        case ENOSYS: HAS_FCLONEFILEAT.store(false, std::memory_order_relaxed); return Ok(Clone::NotDone);
        default: return Err(io::Error::from_raw_os_error(error));
    }
}

io::Result<u64> copy_c(const char* from, const char* to) {
    OpenOptions reading;
    reading.read(true);
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the
    // type could be checked; reads of a regular file never consult it.
    reading.custom_flags(O_NONBLOCK);
    io::Result<File> source = File::open_c(from, reading);
    if (source.is_err()) return error_of<u64>(source);
    io::Result<FileAttr> source_attr = source.value().file_attr();
    if (source_attr.is_err()) return error_of<u64>(source_attr);
    const compat::StatRecord& source_stat = source_attr.value().as_inner();
    if (!source_attr.value().file_type().is_file()) return Err(not_regular());

    io::Result<Clone> cloned = try_clone(source.value(), to);
    if (cloned.is_err()) return error_of<u64>(cloned);
    if (cloned.value() == Clone::Done) return Ok(static_cast<u64>(source_stat.st_size));

    // Not truncated at the open: the destination may be the source itself.
    OpenOptions writing;
    writing.write(true);
    writing.create(true);
    writing.mode(source_stat.st_mode);
    io::Result<File> destination = File::open_c(to, writing);
    if (destination.is_err()) return error_of<u64>(destination);
    io::Result<FileAttr> destination_attr = destination.value().file_attr();
    if (destination_attr.is_err()) return error_of<u64>(destination_attr);
    const compat::StatRecord& destination_stat = destination_attr.value().as_inner();
    if (destination_stat.st_dev == source_stat.st_dev && destination_stat.st_ino == source_stat.st_ino) [[unlikely]]
        return Err(same_file());
    const bool regular = destination_attr.value().file_type().is_file();
    if (regular) {
        // What O_TRUNC does at the open, which ignores every other kind.
        io::Result<Unit> emptied = destination.value().truncate(0);
        if (emptied.is_err()) return error_of<u64>(emptied);
        io::Result<Unit> permitted = destination.value().set_permissions(source_attr.value().perm());
        if (permitted.is_err()) return error_of<u64>(permitted);
    }

    const CopyState state;
    if (state.get() == nullptr) [[unlikely]]
        return Err(io::Error::last_os_error());
    const compat::copyfile_flags_t flags = regular ? compat::COPYFILE_ALL : compat::COPYFILE_DATA;
    if (compat::fcopyfile(source.value().fd().raw(), destination.value().fd().raw(), state.get(), flags) != 0)
        return Err(io::Error::last_os_error());
    i64 copied = 0;
    if (compat::copyfile_state_get(state.get(), compat::COPYFILE_STATE_COPIED, &copied) != 0) [[unlikely]]
        return Err(io::Error::last_os_error());
    return Ok(static_cast<u64>(copied));
}

}  // namespace

io::Result<u64> copy(path::Path from, path::Path to) {
    return sys_common::run_path_with_cstr(from, [&](const char* c_from) {
        return sys_common::run_path_with_cstr(to, [&](const char* c_to) { return copy_c(c_from, c_to); });
    });
}

bool clone_attempts_enabled() { return HAS_FCLONEFILEAT.load(std::memory_order_relaxed); }

}  // namespace quon::sys::unix::fs
