#include "hosted/sys/unix/compat/strerror_r.hpp"

// The buffer-filling form, exported by the C library under this name.
extern "C" int __xpg_strerror_r(int code, char* buffer, quon::usize size);

namespace quon::sys::unix::compat {

int strerror_r(int code, char* buffer, usize size) { return ::__xpg_strerror_r(code, buffer, size); }

}  // namespace quon::sys::unix::compat
