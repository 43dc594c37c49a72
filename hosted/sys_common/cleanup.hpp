// The one-time shutdown cleanup: releases the main thread's alternate
// signal stack, then drains the exit-callback queue, whose first callable
// writes out buffered standard output and makes it unbuffered.
//
// Callable from any thread; the body runs once, and later or concurrent
// callers wait for it and return. The library registers it with the C
// library's process-exit list when it is loaded, so a program that ends
// through `exit` or a return from its C++ `main` loses no buffered output;
// a start-up routine or `process::exit` that already ran it leaves that
// registration nothing to do.
#pragma once

namespace quon::sys_common {

void cleanup();

}  // namespace quon::sys_common
