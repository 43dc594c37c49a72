// Stand-in for the accessor of the calling thread's error number.
//
// The original returns the address of the thread's `errno`; so does this one
// (through the C library's own accessor), without exposing the `errno` macro
// to the files that read it.
#pragma once

namespace quon::sys::unix::compat {

int* __error();

}  // namespace quon::sys::unix::compat
