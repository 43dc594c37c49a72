/*
 * Exposes the C library's own environ variable, not a copy.
 */
#include "hosted/sys/unix/compat/ns_environ.hpp"

extern "C" char** environ;

namespace quon::sys::unix::compat {

char*** _NSGetEnviron() { return &environ; }

}  // namespace quon::sys::unix::compat
