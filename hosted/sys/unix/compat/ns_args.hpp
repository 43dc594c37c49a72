// Stand-in for the accessors of the program's argument count and vector.
//
// The original returns the addresses of the count and of the vector that the
// loader handed to the program, valid in every image of the process at any
// time. Here they are saved while this library is loaded: the C library calls
// each function of an image's initialiser array with (argc, argv, envp), for
// a shared library as for the program, and one such function stores the
// count and the vector pointer. The pointers are saved, not copies of the
// strings, so the accessors see the loader's own storage (and anything the
// program wrote into it since). Before the library's initialisers ran the
// count is 0 and the vector null.
#pragma once

namespace quon::sys::unix::compat {

int* _NSGetArgc();
char*** _NSGetArgv();

}  // namespace quon::sys::unix::compat
