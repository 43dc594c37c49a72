// The two fatal ends the unwinding runtime calls when a panic meets a
// foreign exception runtime.
#include "base/fmt/fmt.hpp"
#include "hosted/sys_common/util.hpp"

extern "C" [[noreturn]] void __quon_drop_panic() {
    quon::sys_common::util::abort(quon::fmt::format_args<"Quon panics must be rethrown">());
}

extern "C" [[noreturn]] void __quon_foreign_exception() {
    quon::sys_common::util::abort(quon::fmt::format_args<"Quon cannot catch foreign exceptions">());
}
