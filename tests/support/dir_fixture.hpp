// Test support for the file-system suites: a fresh temporary directory that
// is removed with everything in it when the fixture ends, the count of open
// descriptors, and byte views between std::string and the library's texts.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/path/path.hpp"

namespace quon::test {

// A directory made with mkdtemp under `parent`; gone with its contents when
// the fixture ends (the removal never follows links out of it).
class TempDir {
public:
    explicit TempDir(const std::string& parent = "/tmp") {
        std::string templ = parent + "/quon-fs-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        path_ = templ;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        // A test may leave read-only directories behind.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::string& str() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The number of descriptors open in this process.
inline int open_fd_count() {
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr) std::abort();
    int n = 0;
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
    return n - 1;  // the listing's own descriptor
}

inline void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) std::abort();
    if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
}

inline std::string read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

inline bool exists_no_follow(const std::string& path) {
    struct stat s;
    return ::lstat(path.c_str(), &s) == 0;
}

inline path::Path path_of(const std::string& s) {
    return path::Path::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
}
// Every byte of a literal, interior 0 bytes included.
template <usize N>
path::Path path_of(const char (&s)[N]) {
    return path::Path::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(s), N - 1));
}
inline std::string bytes_of(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }
inline std::string bytes_of(const ffi::OsString& s) { return bytes_of(s.as_bytes()); }
inline std::string bytes_of(const path::PathBuf& p) { return bytes_of(p.as_os_str().as_bytes()); }

}  // namespace quon::test
