// Checking a template against its argument types, and reporting the first
// fault as the first line of the compiler's output: the template, the
// placeholder, the column and the reason.
//
// Compilers print a template argument of class type differently, so the
// report takes one form per compiler:
//
// - g++ prints the text held by such an argument as a string: the report
//   names an undefined class whose argument is the whole message,
//       invalid use of incomplete type 'struct quon::fmt::format_template_error<
//       quon::fmt::tmpl::Message<..>{"format template `{:>10.2f}`: placeholder 0,
//       column 8: unknown form `f` ..."}>'
// - clang prints it as a list of numbers but prints characters, numbers and
//   types readably: the report is a failed assertion whose condition spells
//   the template as characters and the position as numbers,
//       static_assert failed due to requirement 'format_template<'{', ':', '>',
//       '1', '0', '.', '2', 'f', '}'>::placeholder<0>::column<8>::
//       unknown_form<'f'>' "unknown form: ..."
//
// Both lines carry the same reason text; placeholders count from 0 and
// columns (bytes of the template) from 1. Nothing here is instantiated for a
// template without fault, and a template with one compiles no further, so
// that the report is the only error it causes.
#pragma once

#include "base/core/traits.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/template.hpp"

namespace quon::fmt {

// Named in g++'s report; never defined.
template <auto Message>
struct format_template_error;

// Spelled in clang's report: the template as characters, then where and
// what. Every member is false.
template <char... Text>
struct format_template {
    template <int Placeholder>
    struct placeholder {
        template <int Column>
        struct column {
            static constexpr bool unclosed_brace = false;
            template <char Found>
            static constexpr bool expected_closing_brace_not = false;
            template <char Found>
            static constexpr bool unknown_form = false;
            static constexpr bool missing_precision = false;
            static constexpr bool number_too_large = false;
            static constexpr bool bad_fill = false;
            template <int Argument>
            struct argument {
                template <int Given>
                static constexpr bool arguments_given = false;
                template <class T>
                static constexpr bool has_integer_type = false;
                template <class Impl>
                static constexpr bool specialise = false;
            };
        };
    };
    template <int Column>
    struct column {
        static constexpr bool unmatched_closing_brace = false;
    };
    template <int Argument>
    static constexpr bool unused_argument = false;
};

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

// The interfaces T implements, one bit per `Iface`, and bit `Iface::Count`
// when T can give a width or precision. Computed once per type.
template <class T>
inline constexpr u32 capabilities =
    (Implements<T, Display> ? 1u << u32(Iface::Display) : 0) | (Implements<T, Debug> ? 1u << u32(Iface::Debug) : 0) |
    (Implements<T, LowerHex> ? 1u << u32(Iface::LowerHex) : 0) |
    (Implements<T, UpperHex> ? 1u << u32(Iface::UpperHex) : 0) | (Implements<T, Octal> ? 1u << u32(Iface::Octal) : 0) |
    (Implements<T, Binary> ? 1u << u32(Iface::Binary) : 0) |
    (Implements<T, LowerExp> ? 1u << u32(Iface::LowerExp) : 0) |
    (Implements<T, UpperExp> ? 1u << u32(Iface::UpperExp) : 0) |
    (Implements<T, Pointer> ? 1u << u32(Iface::Pointer) : 0) |
    (std::is_integral_v<T> && !__is_same(T, bool) ? 1u << u32(Iface::Count) : 0);

// The first fault of a template with n arguments whose capabilities are
// `caps`: the parse's, else a position past the last argument, else an
// argument never used, else an argument without the asked interface, in the
// order of the slots.
constexpr Diagnosis check(const LayoutCore& l, const Placeholder* placeholders, const Slot* slots, const u32* caps,
                          usize n) {
    Diagnosis d = l.diagnosis;
    if (d.fault != Fault::None) return d;
    d.given = n;
    for (usize j = 0; j < l.slot_count; ++j) {
        if (slots[j].position >= n) {
            d.fault = Fault::MissingArgument;
            d.placeholder = slots[j].placeholder;
            d.column = placeholders[slots[j].placeholder].column;
            d.argument = slots[j].position;
            return d;
        }
    }
    for (usize p = 0; p < n; ++p) {
        bool used = false;
        for (usize j = 0; j < l.slot_count && !used; ++j) used = slots[j].position == p;
        if (!used) {
            d.fault = Fault::UnusedArgument;
            d.argument = p;
            return d;
        }
    }
    for (usize j = 0; j < l.slot_count; ++j) {
        const Slot& s = slots[j];
        if ((caps[s.position] >> u32(s.iface) & 1) == 0) {
            d.fault = s.iface == Iface::Count ? Fault::CountNotInteger : Fault::NoFormattingFunction;
            d.placeholder = s.placeholder;
            d.column = placeholders[s.placeholder].column;
            d.argument = s.position;
            d.iface = s.iface;
            return d;
        }
    }
    return d;
}

template <class C, class... Ts>
consteval Diagnosis check_arguments() {
    const u32 caps[] = {capabilities<Ts>..., 0};
    return check(C::layout, C::layout.placeholders, C::layout.slots, caps, sizeof...(Ts));
}

// The type at position I of a pack, in one step.
template <usize I, class T>
struct Indexed {
    using type = T;
};
template <class Is, class... Ts>
struct Indexer;
template <usize... Is, class... Ts>
struct Indexer<std::index_sequence<Is...>, Ts...> : Indexed<Is, Ts>... {};
template <usize I, class T>
Indexed<I, T> select(Indexed<I, T>);
template <usize I, class... Ts>
using TypeAt = typename decltype(select<I>(Indexer<std::index_sequence_for<Ts...>, Ts...>{}))::type;

// Names of the interfaces as written in C++.
constexpr const char* interface_name(Iface i) {
    switch (i) {
        case Iface::Display: return "quon::fmt::Display";
        case Iface::Debug: return "quon::fmt::Debug";
        case Iface::LowerHex: return "quon::fmt::LowerHex";
        case Iface::UpperHex: return "quon::fmt::UpperHex";
        case Iface::Octal: return "quon::fmt::Octal";
        case Iface::Binary: return "quon::fmt::Binary";
        case Iface::LowerExp: return "quon::fmt::LowerExp";
        case Iface::UpperExp: return "quon::fmt::UpperExp";
        case Iface::Pointer: return "quon::fmt::Pointer";
        case Iface::Count: break;
    }
    return "";
}

// The reason of a fault, shared by both forms of the report.
constexpr const char* reason(Fault f) {
    switch (f) {
        case Fault::UnclosedBrace: return "`{` is never closed (write `{{` for a literal brace)";
        case Fault::UnmatchedCloseBrace: return "unmatched `}` (write `}}` for a literal brace)";
        case Fault::ExpectedCloseBrace: return "expected `}` to close the placeholder";
        case Fault::UnknownForm:
            return "unknown form: the forms are ?, x?, X?, x, X, o, b, e, E and p, and there are no type letters";
        case Fault::MissingPrecision: return "expected a precision after `.`";
        case Fault::NumberTooLarge: return "number too large";
        case Fault::BadFill: return "the fill is not a UTF-8 character";
        case Fault::MissingArgument: return "refers to an argument that was not given";
        case Fault::UnusedArgument: return "format argument never used";
        case Fault::CountNotInteger: return "width or precision argument must be an integer";
        case Fault::NoFormattingFunction: return "argument type has no formatting function for this form";
        case Fault::None: break;
    }
    return "";
}

// A message of L - 1 characters, as a template argument.
template <usize L>
struct Message {
    char text[L];
};

// Text assembled during compilation, up to Cap characters.
template <usize Cap>
struct TextBuilder {
    char buf[Cap] = {};
    usize len = 0;
    constexpr void put(char c) {
        if (len < Cap) buf[len++] = c;
    }
    constexpr void put(const char* s) {
        while (*s != 0) put(*s++);
    }
    constexpr void put(const char* s, usize n) {
        for (usize i = 0; i < n; ++i) put(s[i]);
    }
    constexpr void number(usize v) {
        char digits[20] = {};
        usize k = 0;
        do {
            digits[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (k > 0) put(digits[--k]);
    }
};

// The name of T as g++ spells it, cut out of the function's own name
// ("... [with T = NAME]").
template <class T>
constexpr const char* pretty_name() {
    return __PRETTY_FUNCTION__;
}
template <class T>
struct TypeName {
    static constexpr usize find(const char* s, const char* what) {
        for (usize i = 0; s[i] != 0; ++i) {
            usize k = 0;
            while (what[k] != 0 && s[i + k] == what[k]) ++k;
            if (what[k] == 0) return i + k;
        }
        return 0;
    }
    static constexpr const char* full = pretty_name<T>();
    static constexpr usize start = find(full, "T = ");
    static constexpr usize length = [] {
        usize n = 0;
        while (full[start + n] != 0 && full[start + n] != ']' && full[start + n] != ';') ++n;
        return n;
    }();
};

template <Diagnosis D, class... Ts>
constexpr usize type_name_length() {
    if constexpr (D.fault == Fault::NoFormattingFunction || D.fault == Fault::CountNotInteger)
        return TypeName<TypeAt<D.argument, Ts...>>::length;
    else
        return 0;
}

template <FixedString S, Diagnosis D, class... Ts>
constexpr auto message_text() {
    constexpr usize type_len = type_name_length<D, Ts...>();
    TextBuilder<S.size + 2 * type_len + 256> b;
    b.put("format template `");
    b.put(S.chars, S.size);
    b.put("`: ");
    if (D.placeholder != NO_PLACEHOLDER) {
        b.put("placeholder ");
        b.number(D.placeholder);
        b.put(", ");
    }
    if (D.column != 0) {
        b.put("column ");
        b.number(D.column);
        b.put(": ");
    }
    switch (D.fault) {
        case Fault::UnknownForm:
            b.put("unknown form `");
            b.put(D.found);
            b.put("` (the forms are ?, x?, X?, x, X, o, b, e, E and p, and there are no type letters)");
            break;
        case Fault::ExpectedCloseBrace:
            b.put("expected `}` to close the placeholder, found `");
            b.put(D.found);
            b.put("`");
            break;
        case Fault::MissingArgument:
            b.put("refers to an argument that was not given (argument ");
            b.number(D.argument);
            b.put("; ");
            b.number(D.given);
            b.put(D.given == 1 ? " argument given)" : " arguments given)");
            break;
        case Fault::UnusedArgument:
            b.put("format argument never used (argument ");
            b.number(D.argument);
            b.put(" of ");
            b.number(D.given);
            b.put(")");
            break;
        default: b.put(reason(D.fault)); break;
    }
    if constexpr (D.fault == Fault::CountNotInteger || D.fault == Fault::NoFormattingFunction) {
        using T = TypeName<TypeAt<D.argument, Ts...>>;
        b.put(" (argument ");
        b.number(D.argument);
        b.put(" of type `");
        b.put(T::full + T::start, T::length);
        if constexpr (D.fault == Fault::NoFormattingFunction) {
            b.put("`): specialise quon::fmt::Impl<");
            b.put(T::full + T::start, T::length);
            b.put(", ");
            b.put(interface_name(D.iface));
            b.put(">");
        } else {
            b.put("`)");
        }
    }
    return b;
}

template <FixedString S, Diagnosis D, class... Ts>
constexpr auto message() {
    constexpr auto b = message_text<S, D, Ts...>();
    Message<b.len + 1> m{};
    for (usize i = 0; i < b.len; ++i) m.text[i] = b.buf[i];
    return m;
}

// The template S as a character pack.
template <FixedString S, class Is = std::make_index_sequence<S.size>>
struct TextOf;
template <FixedString S, usize... Is>
struct TextOf<S, std::index_sequence<Is...>> {
    using type = format_template<S.chars[Is]...>;
};

#if defined(__clang__)
// One assertion per fault, written out in full so that clang prints its
// condition with every name qualified: the condition reads as the position.
template <Fault F, class Text, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell;
template <char... Cs, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell<Fault::UnclosedBrace, format_template<Cs...>, P, C, Found, A, Given, I, Ts...> {
    static_assert(format_template<Cs...>::template placeholder<P>::template column<C>::unclosed_brace,
                  "`{` is never closed (write `{{` for a literal brace)");
};
template <char... Cs, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell<Fault::UnmatchedCloseBrace, format_template<Cs...>, P, C, Found, A, Given, I, Ts...> {
    static_assert(format_template<Cs...>::template column<C>::unmatched_closing_brace,
                  "unmatched `}` (write `}}` for a literal brace)");
};
template <char... Cs, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell<Fault::ExpectedCloseBrace, format_template<Cs...>, P, C, Found, A, Given, I, Ts...> {
    static_assert(format_template<Cs...>::template placeholder<P>::template column<
                      C>::template expected_closing_brace_not<Found>,
                  "expected `}` to close the placeholder");
};
template <char... Cs, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell<Fault::UnknownForm, format_template<Cs...>, P, C, Found, A, Given, I, Ts...> {
    static_assert(format_template<Cs...>::template placeholder<P>::template column<
                      C>::template unknown_form<Found>,
                  "unknown form: the forms are ?, x?, X?, x, X, o, b, e, E and p, and there are no type letters");
};
template <char... Cs, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell<Fault::MissingPrecision, format_template<Cs...>, P, C, Found, A, Given, I, Ts...> {
    static_assert(format_template<Cs...>::template placeholder<P>::template column<C>::missing_precision,
                  "expected a precision after `.`");
};
template <char... Cs, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell<Fault::NumberTooLarge, format_template<Cs...>, P, C, Found, A, Given, I, Ts...> {
    static_assert(format_template<Cs...>::template placeholder<P>::template column<C>::number_too_large,
                  "number too large");
};
template <char... Cs, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell<Fault::BadFill, format_template<Cs...>, P, C, Found, A, Given, I, Ts...> {
    static_assert(format_template<Cs...>::template placeholder<P>::template column<C>::bad_fill,
                  "the fill is not a UTF-8 character");
};
template <char... Cs, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell<Fault::MissingArgument, format_template<Cs...>, P, C, Found, A, Given, I, Ts...> {
    static_assert(format_template<Cs...>::template placeholder<P>::template column<
                      C>::template argument<A>::template arguments_given<Given>,
                  "refers to an argument that was not given");
};
template <char... Cs, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell<Fault::UnusedArgument, format_template<Cs...>, P, C, Found, A, Given, I, Ts...> {
    static_assert(format_template<Cs...>::template unused_argument<A>, "format argument never used");
};
template <char... Cs, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell<Fault::CountNotInteger, format_template<Cs...>, P, C, Found, A, Given, I, Ts...> {
    static_assert(format_template<Cs...>::template placeholder<P>::template column<
                      C>::template argument<A>::template has_integer_type<TypeAt<A, Ts...>>,
                  "width or precision argument must be an integer");
};
template <char... Cs, int P, int C, char Found, int A, int Given, Iface I, class... Ts>
struct Spell<Fault::NoFormattingFunction, format_template<Cs...>, P, C, Found, A, Given, I, Ts...> {
    static_assert(format_template<Cs...>::template placeholder<P>::template column<C>::template argument<
                      A>::template specialise<Impl<TypeAt<A, Ts...>, typename InterfaceOf<I>::type>>,
                  "argument type has no formatting function for this form");
};
#endif

template <FixedString S, Diagnosis D, class... Ts>
struct Reject {
#if defined(__clang__)
    using type = std::enable_if_t<sizeof(Spell<D.fault, typename TextOf<S>::type, static_cast<int>(D.placeholder),
                                               static_cast<int>(D.column), D.found, static_cast<int>(D.argument),
                                               static_cast<int>(D.given), D.iface, Ts...>) != 0>;
#else
    using type = typename format_template_error<message<S, D, Ts...>()>::type;
#endif
};

struct Accept {
    using type = void;
};

// Names `void` for a template without fault; reports the fault otherwise.
template <FixedString S, Diagnosis D, class... Ts>
using Verdict = typename std::conditional_t<D.fault == Fault::None, Accept, Reject<S, D, Ts...>>::type;

}  // namespace tmpl
}  // namespace quon::fmt
