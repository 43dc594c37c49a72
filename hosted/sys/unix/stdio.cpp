/*
 * Recognises EBADF by the raw OS code; an error carrying none gives false.
 */
#include "hosted/sys/unix/stdio.hpp"

#include <errno.h>

namespace quon::sys::unix::stdio {

bool is_ebadf(const io::Error& error) {
    const Option<i32> code = error.raw_os_error();
    return code.is_some() && code.value() == EBADF;
}

}  // namespace quon::sys::unix::stdio
