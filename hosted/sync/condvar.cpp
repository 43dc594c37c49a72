/*
 * Debug text for the condition variable types: the condvar prints a fixed string without reading
 * its state, a timed wait's result its flag.
 */
#include "hosted/sync/condvar.hpp"

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"

namespace quon::fmt {

Result Impl<sync::Condvar, Debug>::fmt(const sync::Condvar&, Formatter& f) { return f.pad("Condvar { .. }"); }

Result Impl<sync::WaitTimeoutResult, Debug>::fmt(const sync::WaitTimeoutResult& r, Formatter& f) {
    return f.debug_tuple("WaitTimeoutResult").field(r.timed_out()).finish();
}

}  // namespace quon::fmt
