/*
 * Both ends pass a fixed message to `abort`, which must not return because these functions are
 * declared `[[noreturn]]`.
 */
#include "hosted/panicking/fatal_ends.hpp"

#include "base/fmt/fmt.hpp"
#include "hosted/sys_common/util.hpp"

extern "C" void __quon_drop_panic() {
    quon::sys_common::util::abort(quon::fmt::format_args<"Quon panics must be rethrown">());
}

extern "C" void __quon_foreign_exception() {
    quon::sys_common::util::abort(quon::fmt::format_args<"Quon cannot catch foreign exceptions">());
}
