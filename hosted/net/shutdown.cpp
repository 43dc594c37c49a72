/*
 * Gives `Shutdown` its Debug text, the bare variant name.
 */
#include "hosted/net/shutdown.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::fmt {

Result Impl<net::Shutdown, Debug>::fmt(const net::Shutdown& how, Formatter& f) {
    switch (how) {
        case net::Shutdown::Read: return f.write_str("Read");
        case net::Shutdown::Write: return f.write_str("Write");
        case net::Shutdown::Both: return f.write_str("Both");
    }
    // Each enumerator returns above, so `how` must hold one of the three.
    __builtin_unreachable();
}

}  // namespace quon::fmt
