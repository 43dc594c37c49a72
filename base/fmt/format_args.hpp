// `format_args<"template">(values...)`: a compiled template bound to its
// arguments, usable wherever an `Arguments` is expected:
//
//     fmt::write(sink, fmt::format_args<"{:>8} = {:#x}">(name, value));
//
// The template is parsed during compilation. A malformed template, a position
// past the last argument, an argument that is never used, a count that is not
// an integer, or a type without the asked formatting function is a compile
// error whose first line names the template, the placeholder, its column and
// the reason (template_errors.hpp).
//
// Lifetime. A pack refers to its values without copying them, so it is
// used only within the full expression that makes it, where every
// temporary among them (`3.5 * 2`, a string just formatted) is still alive:
// it converts to `Arguments` only as a temporary, and a pack held in a
// variable is a compile error that says so. Write the whole call in one
// expression, or call `format`, `print` or `write` with the values
// directly; moving a held pack into the call (`std::move(pack)`) is the
// caller's promise that every value outlives it. An `Arguments` is a view
// too: one taken from a pack and bound to a reference or copied dangles when
// the pack's expression ends. `format_args` and the conversion are marked
// `lifetimebound`, so clang warns when a pack of temporaries is held or an
// `Arguments` of a pack is bound to a reference; it does not follow copies.
#pragma once

#include "base/core/traits.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/arguments.hpp"
#include "base/fmt/template.hpp"
#include "base/fmt/template_errors.hpp"

#if defined(__clang__)
#define QUON_FMT_LIFETIMEBOUND [[clang::lifetimebound]]
#else
#define QUON_FMT_LIFETIMEBOUND
#endif
// The front end's functions are one expression each; inlined at once they
// cost the compiler less than as functions of their own.
#define QUON_FMT_INLINE [[gnu::always_inline]] inline

namespace quon::fmt {

namespace tmpl {

template <class>
inline constexpr bool never = false;

// The argument list of K slots.
template <usize K>
struct ArgumentList {
    ArgumentV1 items[K];
};
template <>
struct ArgumentList<0> {};

// The counts of a template, one per slot (only the count slots are read).
template <usize K, bool Any>
struct CountList {
    usize items[K];
};
template <usize K>
struct CountList<K, false> {};

// The shapes of an argument list.
struct NoArguments {};
struct InOrder {};
struct ByPosition {};

}  // namespace tmpl

template <FixedString S, class... Ts>
class [[nodiscard]] FormatArgs;

template <FixedString S, class... Ts>
[[nodiscard]] QUON_FMT_INLINE FormatArgs<S, Ts...> format_args(const Ts&... values QUON_FMT_LIFETIMEBOUND);

template <FixedString S, class... Ts>
class [[nodiscard]] FormatArgs {
    using C = tmpl::Compiled<S>;
    static constexpr tmpl::Diagnosis diagnosis = tmpl::check_arguments<C, Ts...>();
    static constexpr bool ok = diagnosis.fault == tmpl::Fault::None;
    // The template's first fault becomes a compile error here.
    using Checked = tmpl::Verdict<S, diagnosis, Ts...>;

    static constexpr usize SLOTS = ok ? C::slot_count : 0;
    static constexpr bool COUNTS = ok && C::layout.count_slots > 0;
    // How the argument list is built: none; slot k is the value at position
    // k, so the list is one expansion of the values; or every slot picks its
    // value, or its count, by position.
    using Shape = std::conditional_t<SLOTS == 0, tmpl::NoArguments,
                                     std::conditional_t<C::layout.in_order, tmpl::InOrder, tmpl::ByPosition>>;

public:
    FormatArgs(const FormatArgs&) = delete;
    FormatArgs& operator=(const FormatArgs&) = delete;

    QUON_FMT_INLINE operator const Arguments&() const&& QUON_FMT_LIFETIMEBOUND { return arguments_; }
    QUON_FMT_INLINE const Arguments& get() const&& QUON_FMT_LIFETIMEBOUND { return arguments_; }

    // A pack held in a variable: rejected, see the header comment.
    template <class Stored = void>
    operator const Arguments&() const& {
        static_assert(tmpl::never<Stored>,
                      "a format_args pack held in a variable may refer to temporaries that no longer exist: pass "
                      "format_args<...>(...) straight to the call that formats it");
        return arguments_;
    }
    template <class Stored = void>
    const Arguments& get() const& {
        static_assert(tmpl::never<Stored>,
                      "a format_args pack held in a variable may refer to temporaries that no longer exist: pass "
                      "format_args<...>(...) straight to the call that formats it");
        return arguments_;
    }

private:
    friend FormatArgs format_args<S, Ts...>(const Ts&... values);

    QUON_FMT_INLINE FormatArgs(tmpl::NoArguments, std::index_sequence<>, const Ts&...)
        : arguments_(C::program.head, nullptr) {}

    template <usize... Js>
    QUON_FMT_INLINE FormatArgs(tmpl::InOrder, std::index_sequence<Js...>, const Ts&... values)
        : args_{{ArgumentV1(&values, &erased<Ts, typename tmpl::InterfaceOf<C::layout.slots[Js].iface>::type>)...}},
          arguments_(C::program.head, args_.items) {}

    template <usize... Js>
    FormatArgs(tmpl::ByPosition, std::index_sequence<Js...>, const Ts&... values)
        : counts_(make_counts<Js...>(pointers(values...))),
          args_{{picked<Js>(pointers(values...), counts_)...}},
          arguments_(C::program.head, args_.items) {}

    struct Pointers {
        const void* items[sizeof...(Ts) > 0 ? sizeof...(Ts) : 1];
    };
    static Pointers pointers(const Ts&... values) { return {{static_cast<const void*>(&values)...}}; }

    template <usize J>
    static ArgumentV1 picked(const Pointers& p, [[maybe_unused]] const tmpl::CountList<SLOTS, COUNTS>& counts) {
        constexpr tmpl::Slot slot = C::layout.slots[J];
        if constexpr (slot.iface == tmpl::Iface::Count) {
            return ArgumentV1::from_usize(counts.items[J]);
        } else {
            using T = tmpl::TypeAt<slot.position, Ts...>;
            return ArgumentV1(p.items[slot.position], &erased<T, typename tmpl::InterfaceOf<slot.iface>::type>);
        }
    }

    // A count is read once, when the pack is built, and kept as a usize.
    template <usize... Js>
    static tmpl::CountList<SLOTS, COUNTS> make_counts([[maybe_unused]] const Pointers& p) {
        if constexpr (COUNTS)
            return {{count_at<Js>(p)...}};
        else
            return {};
    }
    template <usize J>
    static usize count_at([[maybe_unused]] const Pointers& p) {
        constexpr tmpl::Slot slot = C::layout.slots[J];
        if constexpr (slot.iface == tmpl::Iface::Count) {
            using T = tmpl::TypeAt<slot.position, Ts...>;
            return static_cast<usize>(*static_cast<const T*>(p.items[slot.position]));
        } else {
            return 0;
        }
    }

    [[no_unique_address]] tmpl::CountList<SLOTS, COUNTS> counts_;
    [[no_unique_address]] tmpl::ArgumentList<SLOTS> args_;
    Arguments arguments_;
};

// Binds the compiled template S to `values`, which the result refers to.
template <FixedString S, class... Ts>
[[nodiscard]] QUON_FMT_INLINE FormatArgs<S, Ts...> format_args(const Ts&... values QUON_FMT_LIFETIMEBOUND) {
    using P = FormatArgs<S, Ts...>;
    return P(typename P::Shape{}, std::make_index_sequence<P::SLOTS>{}, values...);
}

}  // namespace quon::fmt
