#include "hosted/sys/unix/compat/ns_args.hpp"

namespace quon::sys::unix::compat {

namespace {

int ARGC = 0;
char** ARGV = nullptr;

void save_arguments(int argc, char** argv, char** /*envp*/) {
    ARGC = argc;
    ARGV = argv;
}

// Placed in the initialiser array directly (not run as a C++ constructor),
// so that it receives the loader's arguments. Not const: the entry is
// relocated at load time, in a writable section.
[[gnu::used, gnu::section(".init_array")]] void (*SAVE_ARGUMENTS)(int, char**, char**) = &save_arguments;

}  // namespace

int* _NSGetArgc() { return &ARGC; }
char*** _NSGetArgv() { return &ARGV; }

}  // namespace quon::sys::unix::compat
