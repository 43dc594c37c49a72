// `Arguments`: a precompiled format template bound to its arguments. Two
// forms, which the engine writes alike:
//
// - the compiled form, which the template front end builds: the address of
//   one read-only program (base/fmt/program.hpp) and the argument list;
// - the form of three borrowed lists: literal pieces, an optional list of
//   per-argument specs, and the arguments, for templates assembled by hand.
//
// An `Arguments` is a view: it owns neither the tables nor the arguments,
// and a copy is valid exactly as long as the original.
//
// Invariants (established by whoever builds one): without specs, piece i is
// written before argument i and at most one piece follows the last argument;
// with specs, piece i is written before the argument named by spec i. Every
// position and count index lies inside the argument list, and every count
// index names an argument built by `ArgumentV1::from_usize`. The engine
// relies on this and does not re-check.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/program.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"

namespace quon::fmt {

enum class Alignment : u8 { Left, Right, Center };

// A spec's alignment, which may be left unspecified.
enum class AlignSpec : u8 { Left, Right, Center, Unknown };

// Bits of the formatter's flag word.
enum Flag : u32 {
    SignPlus = 0,
    SignMinus = 1,
    Alternate = 2,
    SignAwareZeroPad = 3,
    DebugLowerHex = 4,
    DebugUpperHex = 5,
};

// A width or precision: a literal number, a number read from an argument, or none.
struct CountSpec {
    enum class Tag : u8 { Literal, FromArgument, Unset };
    Tag tag;
    usize value;  // the literal, or the argument index

    static constexpr CountSpec literal(usize n) { return {Tag::Literal, n}; }
    static constexpr CountSpec from_argument(usize index) { return {Tag::FromArgument, index}; }
    static constexpr CountSpec unset() { return {Tag::Unset, 0}; }
};

struct ArgumentSpec {
    usize position;  // index into the argument list of the value to format
    char32_t fill;
    AlignSpec align;
    u32 flags;
    CountSpec precision;
    CountSpec width;
};

class Arguments {
public:
    // The form without specs: every argument default-formatted in order.
    constexpr Arguments(Slice<const str> pieces, Slice<const ArgumentV1> args)
        : program_(nullptr), args_(args.data()), lists_{args.len(), pieces.data(), pieces.len(), nullptr, 0} {}
    constexpr Arguments(Slice<const str> pieces, Slice<const ArgumentSpec> specs, Slice<const ArgumentV1> args)
        : program_(nullptr), args_(args.data()), lists_{args.len(), pieces.data(), pieces.len(), specs.data(), specs.len()} {}

    // The compiled form: the head of a program (program.hpp), and as many
    // arguments as it has slots. The lists of the other form are left unset.
    Arguments(const tmpl::CompactHead& program, const ArgumentV1* args) : program_(&program), args_(args) {}
    Arguments(const tmpl::WideHead& program, const ArgumentV1* args) : program_(&program), args_(args) {}

    // A template of one literal piece and no arguments.
    static constexpr Arguments from_piece(const str* piece) {
        return Arguments(Slice<const str>(piece, 1), Slice<const ArgumentV1>());
    }

    // The compiled program's head, absent in the form of lists.
    const void* program() const { return program_; }

    Slice<const ArgumentV1> args() const {
        if (program_ == nullptr) return Slice<const ArgumentV1>(args_, lists_.arg_count);
        return Slice<const ArgumentV1>(args_, compiled<Count::Slots>());
    }
    // Number of literal pieces, the tail included.
    usize piece_count() const {
        if (program_ == nullptr) return lists_.piece_count;
        return compiled<Count::Pieces>();
    }
    // Piece k; an index past the last piece panics with the bounds-check message.
    str piece(usize k) const {
        if (program_ == nullptr) return Slice<const str>(lists_.pieces, lists_.piece_count)[k];
        if (k >= piece_count()) [[unlikely]]
            panicking::panic_bounds_check(k, piece_count());
        if (tmpl::program_flags(program_) & tmpl::Wide) return piece_of<tmpl::WideEncoding>(k);
        return piece_of<tmpl::Compact>(k);
    }
    // Total length of the literal pieces.
    usize literal_len() const {
        if (program_ != nullptr) return compiled<Count::LiteralLen>();
        usize total = 0;
        for (usize k = 0; k < lists_.piece_count; ++k) total += lists_.pieces[k].len();
        return total;
    }
    // The list of specs of the form of lists; absent without specs and in the compiled form.
    Option<Slice<const ArgumentSpec>> specs() const {
        if (program_ != nullptr || lists_.specs == nullptr) return None;
        return Some(Slice<const ArgumentSpec>(lists_.specs, lists_.spec_count));
    }

    // The single literal text of a template without arguments, if it is one.
    Option<str> as_str() const {
        if (!args().is_empty()) return None;
        const usize n = piece_count();
        if (n == 0) return Some(str());
        if (n == 1) return Some(piece(0));
        return None;
    }

private:
    friend Result write(class Write& output, const Arguments& arguments);

    enum class Count { Slots, Pieces, LiteralLen };
    template <Count What>
    usize compiled() const {
        if (tmpl::program_flags(program_) & tmpl::Wide) [[unlikely]]
            return count_of<tmpl::WideEncoding, What>();
        return count_of<tmpl::Compact, What>();
    }
    template <class E, Count What>
    usize count_of() const {
        const tmpl::ProgramView<E> p{*static_cast<const typename E::Head*>(program_)};
        if constexpr (What == Count::Slots) {
            return p.head.slot_count;
        } else if constexpr (What == Count::Pieces) {
            return usize{p.head.step_count} + (p.head.tail_len > 0 ? 1 : 0);
        } else {
            return p.head.literal_len;
        }
    }
    template <class E>
    str piece_of(usize k) const {
        const tmpl::ProgramView<E> p{*static_cast<const typename E::Head*>(program_)};
        usize start = 0;
        for (usize i = 0; i < k; ++i) start += p.steps()[i].piece_len;  // the pieces lie back to back
        const usize len = k < p.head.step_count ? p.steps()[k].piece_len : p.head.tail_len;
        return str::from_utf8_unchecked(p.text() + start, len);
    }

    struct Lists {
        usize arg_count;
        const str* pieces;
        usize piece_count;
        const ArgumentSpec* specs;  // null: the form without specs
        usize spec_count;
    };

    const void* program_;  // the compiled program's head; null: the form of lists
    const ArgumentV1* args_;
    // Set in the form of lists only. A union, so that the compiled form
    // leaves it unset and a copy of either form copies bytes.
    union {
        Lists lists_;
    };
};

}  // namespace quon::fmt
