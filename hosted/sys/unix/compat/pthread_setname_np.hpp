// Stand-in for naming the calling thread.
//
// The original takes only the name and names the calling thread; it fails
// with ENAMETOOLONG for a name of 64 bytes or more. The call here names a
// given thread and refuses (ERANGE) any name longer than 15 bytes, so this
// stand-in names `pthread_self()` with the longest prefix of `name` of at most
// 15 bytes that ends on a UTF-8 character boundary. Returns the call's code.
#pragma once

namespace quon::sys::unix::compat {

int pthread_setname_np(const char* name);

}  // namespace quon::sys::unix::compat
