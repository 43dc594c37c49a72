// `Arguments`: a precompiled format template. Three borrowed lists: literal
// pieces, an optional list of per-argument specs, and the arguments.
//
// Invariants (established by whoever builds one, normally the template
// front end): without specs, piece i is written before argument i and at most
// one piece follows the last argument; with specs, piece i is written before
// the argument named by spec i. Every position and count index lies inside the
// argument list, and every count index names an argument built by
// `ArgumentV1::from_usize`. The engine relies on this and does not re-check.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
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
        : pieces_(pieces), specs_(nullptr), spec_count_(0), args_(args) {}
    constexpr Arguments(Slice<const str> pieces, Slice<const ArgumentSpec> specs,
                        Slice<const ArgumentV1> args)
        : pieces_(pieces), specs_(specs.data()), spec_count_(specs.len()), args_(args) {}

    // A template of one literal piece and no arguments.
    static constexpr Arguments from_piece(const str* piece) {
        return Arguments(Slice<const str>(piece, 1), Slice<const ArgumentV1>());
    }

    constexpr Slice<const str> pieces() const { return pieces_; }
    constexpr Slice<const ArgumentV1> args() const { return args_; }
    // The list of specs, absent in the form without specs.
    constexpr Option<Slice<const ArgumentSpec>> specs() const {
        if (specs_ == nullptr) return None;
        return Some(Slice<const ArgumentSpec>(specs_, spec_count_));
    }

    // The single literal text of a template without arguments, if it is one.
    constexpr Option<str> as_str() const {
        if (args_.is_empty()) {
            if (pieces_.is_empty()) return Some(str());
            if (pieces_.len() == 1) return Some(pieces_.data()[0]);
        }
        return None;
    }

private:
    Slice<const str> pieces_;
    const ArgumentSpec* specs_;  // null: the form without specs
    usize spec_count_;
    Slice<const ArgumentV1> args_;
};

}  // namespace quon::fmt
