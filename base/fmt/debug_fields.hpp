// Debug (and, if wanted, Display) for a plain struct from a list of its
// fields, without writing the builder calls out:
//
//     struct Point { int x; int y; };
//     QUON_DEBUG_FIELDS(Point, x, y);        // {:?} -> Point { x: 1, y: 2 }
//     QUON_DISPLAY_AS_DEBUG(Point);          // {}   -> the same text
//
// Each macro declares a specialisation of `quon::fmt::Impl`, so it is written
// at global namespace scope, after the type, with the type named as it is
// seen from there (`QUON_DEBUG_FIELDS(geo::Point, x, y)`). The Debug name is
// the type's own name without its namespaces ("Point"); the form follows the
// builders' scheme, pretty under `{:#?}`. Every listed field needs Debug.
// A type with a comma in its name (a template with two arguments) needs an
// alias first.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"
#include "base/str/str.hpp"

namespace quon::fmt::detail {

// The text after the last "::" of a spelled type name.
template <usize N>
constexpr str unqualified_name(const char (&spelled)[N]) {
    usize start = 0;
    for (usize i = 0; i + 1 < N; ++i)
        if (spelled[i] == ':') start = i + 1;
    return str::from_utf8_unchecked(spelled + start, N - 1 - start);
}

}  // namespace quon::fmt::detail

#define QUON_DEBUG_FIELDS(Type, ...)                                                                 \
    template <>                                                                                      \
    struct quon::fmt::Impl<Type, quon::fmt::Debug> {                                                 \
        static quon::fmt::Result fmt([[maybe_unused]] const Type& quon_value, quon::fmt::Formatter& quon_f) { \
            quon::fmt::DebugStruct quon_builder =                                                    \
                quon_f.debug_struct(quon::fmt::detail::unqualified_name(#Type));                     \
            QUON_DETAIL_FOR_EACH(QUON_DETAIL_DEBUG_FIELD, __VA_ARGS__)                               \
            return quon_builder.finish();                                                            \
        }                                                                                            \
    }

#define QUON_DISPLAY_AS_DEBUG(Type)                                                          \
    template <>                                                                              \
    struct quon::fmt::Impl<Type, quon::fmt::Display> {                                       \
        static quon::fmt::Result fmt(const Type& quon_value, quon::fmt::Formatter& quon_f) { \
            return quon::fmt::Impl<Type, quon::fmt::Debug>::fmt(quon_value, quon_f);         \
        }                                                                                    \
    }

// One builder call per listed field.
#define QUON_DETAIL_DEBUG_FIELD(name) quon_builder.field(#name, quon_value.name);

// QUON_DETAIL_FOR_EACH(m, a, b, c) expands to m(a) m(b) m(c), for up to 256
// arguments: each rescan of QUON_DETAIL_EXPAND lets the deferred helper run
// one step further.
#define QUON_DETAIL_PARENS ()
#define QUON_DETAIL_EXPAND(...) QUON_DETAIL_EXPAND4(QUON_DETAIL_EXPAND4(QUON_DETAIL_EXPAND4(QUON_DETAIL_EXPAND4(__VA_ARGS__))))
#define QUON_DETAIL_EXPAND4(...) QUON_DETAIL_EXPAND3(QUON_DETAIL_EXPAND3(QUON_DETAIL_EXPAND3(QUON_DETAIL_EXPAND3(__VA_ARGS__))))
#define QUON_DETAIL_EXPAND3(...) QUON_DETAIL_EXPAND2(QUON_DETAIL_EXPAND2(QUON_DETAIL_EXPAND2(QUON_DETAIL_EXPAND2(__VA_ARGS__))))
#define QUON_DETAIL_EXPAND2(...) QUON_DETAIL_EXPAND1(QUON_DETAIL_EXPAND1(QUON_DETAIL_EXPAND1(QUON_DETAIL_EXPAND1(__VA_ARGS__))))
#define QUON_DETAIL_EXPAND1(...) __VA_ARGS__
#define QUON_DETAIL_FOR_EACH(macro, ...) \
    __VA_OPT__(QUON_DETAIL_EXPAND(QUON_DETAIL_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define QUON_DETAIL_FOR_EACH_STEP(macro, first, ...) \
    macro(first) __VA_OPT__(QUON_DETAIL_FOR_EACH_AGAIN QUON_DETAIL_PARENS(macro, __VA_ARGS__))
#define QUON_DETAIL_FOR_EACH_AGAIN() QUON_DETAIL_FOR_EACH_STEP
