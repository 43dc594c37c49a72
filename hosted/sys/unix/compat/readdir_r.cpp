#include "hosted/sys/unix/compat/readdir_r.hpp"

#include <cstddef>

#include "base/core/types.hpp"
#include "hosted/sys/unix/calls/dir.hpp"
#include "hosted/sys/unix/compat/error.hpp"

namespace quon::sys::unix::compat {

int readdir_r(DIR* stream, dirent* entry, dirent** result) {
    int* error = __error();
    const int saved = *error;
    *error = 0;
    const dirent* next = unix::readdir(stream);
    const int code = *error;
    *error = saved;
    if (next == nullptr) {
        *result = nullptr;
        return code;
    }
    // The kernel's record may end right after the name's terminator, so
    // copying the full size could read past it.
    const usize name_len = __builtin_strlen(next->d_name);
    __builtin_memcpy(entry, next, offsetof(dirent, d_name) + name_len + 1);
    *result = entry;
    return 0;
}

}  // namespace quon::sys::unix::compat
