// Stand-in for the accessor of the process environment array.
//
// The original returns the address of the variable that holds the process's
// environment array: a null-terminated array of "name=value" strings, which
// the C library's own environment calls read and replace. So does this one:
// it is the address of the C library's `environ`. Reading through it is only
// meaningful while nothing changes the environment (callers hold the
// environment lock), and storing a new array through it replaces the
// environment of the whole process.
#pragma once

namespace quon::sys::unix::compat {

char*** _NSGetEnviron();

}  // namespace quon::sys::unix::compat
