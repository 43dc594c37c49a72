#include "hosted/sys/unix/weak.hpp"

#include "hosted/sys/unix/calls/dl.hpp"

namespace quon::sys::unix {

namespace {

// Exactly one 0 byte among the `len` bytes, and it is the last.
bool is_c_name(const char* name, usize len) {
    if (len == 0 || name[len - 1] != '\0') return false;
    return __builtin_strlen(name) == len - 1;
}

}  // namespace

void* Weak::resolve() const {
    void* found = is_c_name(name_, len_with_nul_) ? unix::dlsym_default(name_) : nullptr;
    // The release pairs with the acquire in `get`: a reader that sees the
    // address sees a word this thread (or an equal one) stored.
    address_.store(reinterpret_cast<usize>(found), std::memory_order_release);
    return found;
}

}  // namespace quon::sys::unix
