// `format_args<"template">(values...)`: a compiled template bound to its
// arguments, usable wherever an `Arguments` is expected:
//
//     fmt::write(sink, fmt::format_args<"{:>8} = {:#x}">(name, value));
//
// The template is parsed during compilation. A malformed template, a position
// past the last argument, an argument that is never used, a count that is not
// an integer, or a type without the asked formatting function is a compile
// error. The result borrows the values: use it within the full expression
// that created it.
#pragma once

#include "base/core/traits.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/arguments.hpp"
#include "base/fmt/template.hpp"

namespace quon::fmt {

namespace tmpl {

template <Iface I>
struct InterfaceOf;
template <> struct InterfaceOf<Iface::Display> { using type = Display; };
template <> struct InterfaceOf<Iface::Debug> { using type = Debug; };
template <> struct InterfaceOf<Iface::LowerHex> { using type = LowerHex; };
template <> struct InterfaceOf<Iface::UpperHex> { using type = UpperHex; };
template <> struct InterfaceOf<Iface::Octal> { using type = Octal; };
template <> struct InterfaceOf<Iface::Binary> { using type = Binary; };
template <> struct InterfaceOf<Iface::LowerExp> { using type = LowerExp; };
template <> struct InterfaceOf<Iface::UpperExp> { using type = UpperExp; };
template <> struct InterfaceOf<Iface::Pointer> { using type = Pointer; };

// The argument type as formatted: references and cv-qualifiers stripped.
template <class T>
using Value = std::remove_cvref_t<T>;

template <class C, class... Ts>
constexpr bool check_slots() {
    constexpr usize n = sizeof...(Ts);
    static_assert(C::parsed.max_position_plus_one <= n, "format template refers to an argument that was not given");
    if constexpr (n > 0) {
        return []<usize... Ps>(std::index_sequence<Ps...>) {
            static_assert((C::uses(Ps) && ...), "format argument never used");
            return true;
        }(std::make_index_sequence<n>{});
    }
    return true;
}

template <class T, Iface I>
constexpr bool slot_type_ok() {
    if constexpr (I == Iface::Count) {
        static_assert(std::is_integral_v<T> && !__is_same(T, bool), "width or precision argument must be an integer");
        return true;
    } else {
        static_assert(Implements<T, typename InterfaceOf<I>::type>,
                      "argument type has no formatting function for this form");
        return true;
    }
}

}  // namespace tmpl

template <FixedString S, class... Ts>
class FormatArgs {
    using C = tmpl::Compiled<S>;
    static_assert(tmpl::check_slots<C, Ts...>());

public:
    explicit FormatArgs(const Ts&... values)
        : FormatArgs(std::make_index_sequence<C::slot_count>{}, std::make_index_sequence<C::count_slots>{},
                     values...) {}

    FormatArgs(const FormatArgs&) = delete;
    FormatArgs& operator=(const FormatArgs&) = delete;

    operator const Arguments&() const { return arguments_; }
    const Arguments& get() const { return arguments_; }

private:
    template <usize... Js, usize... Cs>
    FormatArgs(std::index_sequence<Js...>, std::index_sequence<Cs...>, const Ts&... values)
        : counts_{count_value<Cs>(values...)...},
          args_{slot_argument<Js>(values...)...},
          arguments_(make_arguments()) {}

    template <usize J>
    static const void* pointer_at(const Ts&... values) {
        const void* pointers[] = {static_cast<const void*>(&values)...};
        return pointers[J];
    }

    // The slot index of the k-th count.
    static constexpr usize count_slot(usize k) {
        for (usize j = 0; j < C::slot_count; ++j)
            if (C::slot_table.slots[j].iface == tmpl::Iface::Count && k-- == 0) return j;
        return 0;
    }

    template <usize K>
    static usize count_value(const Ts&... values) {
        constexpr tmpl::Slot slot = C::slot_table.slots[count_slot(K)];
        using T = tmpl::Value<typename nth_type<slot.position, Ts...>::type>;
        static_assert(tmpl::slot_type_ok<T, tmpl::Iface::Count>());
        return static_cast<usize>(*static_cast<const T*>(pointer_at<slot.position>(values...)));
    }

    template <usize J>
    ArgumentV1 slot_argument(const Ts&... values) const {
        constexpr tmpl::Slot slot = C::slot_table.slots[J];
        if constexpr (slot.iface == tmpl::Iface::Count) {
            return ArgumentV1::from_usize(counts_[C::count_index(J)]);
        } else {
            using T = tmpl::Value<typename nth_type<slot.position, Ts...>::type>;
            static_assert(tmpl::slot_type_ok<T, slot.iface>());
            using I = typename tmpl::InterfaceOf<slot.iface>::type;
            return ArgumentV1(pointer_at<slot.position>(values...), &erased<T, I>);
        }
    }

    Arguments make_arguments() const {
        const Slice<const str> pieces(C::pieces.items, C::piece_count);
        const Slice<const ArgumentV1> args(args_, C::slot_count);
        if constexpr (C::needs_specs)
            return Arguments(pieces, Slice<const ArgumentSpec>(C::specs.items, C::placeholder_count), args);
        else
            return Arguments(pieces, args);
    }

    usize counts_[C::count_slots > 0 ? C::count_slots : 1];
    ArgumentV1 args_[C::slot_count > 0 ? C::slot_count : 1];
    Arguments arguments_;
};

// Binds the compiled template S to `values`.
template <FixedString S, class... Ts>
FormatArgs<S, Ts...> format_args(const Ts&... values) {
    return FormatArgs<S, Ts...>(values...);
}

}  // namespace quon::fmt
