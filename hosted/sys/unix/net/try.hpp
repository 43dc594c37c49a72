// Early return of an `io::Result` failure, for the socket code's long chains
// of fallible calls.
//
// `QUON_NET_TRY(expr)` evaluates `expr` (an `io::Result<T>`); on failure the
// enclosing function returns its error, otherwise the expression yields the
// value, moved out. The enclosing function must return an `io::Result`.
#pragma once

#include "hosted/io/error.hpp"

#define QUON_NET_TRY(expr)                                                                  \
    __extension__({                                                                         \
        auto quon_net_try_ = (expr);                                                        \
        if (quon_net_try_.is_err()) [[unlikely]]                                            \
            return ::quon::Err(static_cast<::quon::io::Error&&>(quon_net_try_.error()));     \
        static_cast<std::remove_reference_t<decltype(quon_net_try_.value())>&&>(quon_net_try_.value()); \
    })
