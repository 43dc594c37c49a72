// Test support for the file-system suites: a fresh temporary directory that
// is removed with everything in it when the fixture ends, and the number of
// descriptors the process has open, to show that a failing operation leaks
// none.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <dirent.h>
#include <unistd.h>

namespace quon::test {

class TempDir {
public:
    // A new directory under `base` (/tmp unless given), mode 0700.
    explicit TempDir(const std::string& base = "/tmp") {
        std::string pattern = base + "/quon-fs-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        if (path_.empty()) return;
        std::error_code ignored;
        // Restore what a test may have taken away, so that the removal can
        // descend everywhere.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 path_, std::filesystem::directory_options::skip_permission_denied, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // `name` inside the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The descriptors open in this process, as /proc/self/fd lists them (the
// listing's own descriptor is not counted).
inline int open_descriptor_count() {
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    return n - 1;
}

}  // namespace quon::test
