// The two fatal ends of the unwinding runtime, for the cases where a panic
// meets a foreign exception runtime. Neither returns; both abort through the
// fatal runtime error.
#pragma once

extern "C" {
// "Quon panics must be rethrown": another runtime caught a panic and ended it.
[[noreturn]] void __quon_drop_panic();
// "Quon cannot catch foreign exceptions": another runtime's exception reached
// a catch frame of this library.
[[noreturn]] void __quon_foreign_exception();
}
