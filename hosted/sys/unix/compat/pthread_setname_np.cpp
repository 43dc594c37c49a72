#include "hosted/sys/unix/compat/pthread_setname_np.hpp"

#include <pthread.h>
#include <string.h>

namespace quon::sys::unix::compat {

namespace {

// The longest name the system accepts, without the terminating zero.
constexpr size_t MAX_NAME_BYTES = 15;

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

int pthread_setname_np(const char* name) {
    char truncated[MAX_NAME_BYTES + 1];
    size_t len = strnlen(name, MAX_NAME_BYTES + 1);
    if (len > MAX_NAME_BYTES) {
        len = MAX_NAME_BYTES;
        // Byte `len` is the first one cut off; when it continues a character,
        // that character is cut as a whole.
        while (len > 0 && is_continuation_byte(static_cast<unsigned char>(name[len]))) --len;
    }
    memcpy(truncated, name, len);
    truncated[len] = '\0';
    return ::pthread_setname_np(::pthread_self(), truncated);
}

}  // namespace quon::sys::unix::compat
