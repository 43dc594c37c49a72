// What a program that includes the library's headers must be compiled as:
// C++20 or later. Checked first, so that an older mode gets one clear error
// here instead of many unclear ones further on.
#pragma once

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "the Quon library's headers need C++20 or later: compile with -std=c++20"
// Nothing below compiles in an older mode: a missing header is a fatal
// error, which stops the compiler before pages of follow-on errors.
#include "quon: compilation stopped, see the error above"
#endif

// The GNU dialects (-std=gnu++20, CMake's default for a C++20 target) define
// the old macro `unix` as 1, which would turn the platform layer's namespace
// `quon::sys::unix` into `quon::sys::1`. The macro is withdrawn; code that
// tests for the platform spells it `__unix__`, which stays defined.
#ifdef unix
#undef unix
#endif
