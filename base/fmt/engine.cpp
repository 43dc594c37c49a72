// The formatting engine: walks a precompiled template and calls each
// argument's formatting function with a configured `Formatter`.
#include "base/fmt/arguments.hpp"
#include "base/fmt/formatter.hpp"
#include "base/fmt/program.hpp"

namespace quon::fmt {

namespace {

// Resolves a width or precision; a count taken from an argument that does
// not hold a count acts as absent.
Option<usize> resolve_count(CountSpec::Tag tag, usize value, const ArgumentV1* args) {
    switch (tag) {
        case CountSpec::Tag::Literal:
            return Some(value);
        case CountSpec::Tag::FromArgument:
            return args[value].as_usize();
        case CountSpec::Tag::Unset:
            break;
    }
    return None;
}

// An empty piece (the text before a leading `{}`, or between two adjacent
// placeholders) is not passed to the output: writing nothing is the same
// text, and the skipped call is an indirect one per argument. Inlined, so
// that a piece costs the one indirect call and no other.
[[gnu::always_inline]] inline Result write_piece(Write& output, const char* text, usize len) {
    if (len == 0) return ok();
    return output.write_str(str::from_utf8_unchecked(text, len));
}

[[gnu::noinline]] Result write_lists(Write& output, const str* pieces, usize piece_count, const ArgumentSpec* spec, usize spec_count,
                   const ArgumentV1* args, usize arg_count) {
    Formatter f(output);
    usize n;
    if (spec == nullptr) {
        n = piece_count < arg_count ? piece_count : arg_count;
        for (usize k = 0; k < n; ++k) {
            if (!pieces[k].is_empty() && output.write_str(pieces[k]).is_err()) return err();
            if (args[k].call(f).is_err()) return err();
        }
    } else {
        n = piece_count < spec_count ? piece_count : spec_count;
        for (usize k = 0; k < n; ++k) {
            if (!pieces[k].is_empty() && output.write_str(pieces[k]).is_err()) return err();
            const ArgumentSpec& s = spec[k];
            f.set_fill(s.fill);
            f.set_align(s.align);
            f.set_flags(s.flags);
            f.set_width(resolve_count(s.width.tag, s.width.value, args));
            f.set_precision(resolve_count(s.precision.tag, s.precision.value, args));
            if (args[s.position].call(f).is_err()) return err();
        }
    }
    if (n < piece_count && !pieces[n].is_empty() && output.write_str(pieces[n]).is_err()) return err();
    return ok();
}

// A compiled program has a piece before every placeholder and the tail
// after the last, so every step writes its piece and then its argument. The
// loop starts a cache line of its own, so that its speed does not depend on
// where the linker happens to place it.
template <class E>
[[gnu::noinline, gnu::aligned(64)]] Result write_program(Write& output, const void* program, const ArgumentV1* args) {
    const tmpl::ProgramView<E> p{*static_cast<const typename E::Head*>(program)};
    Formatter f(output);
    const auto* step = p.steps();
    const char* text = p.text();
    const usize n = p.head.step_count;
    if ((p.head.flags & tmpl::HasSpecs) == 0) {
        for (usize k = 0; k < n; ++k) {
            const char* piece = text;
            const usize len = step[k].piece_len;
            text += len;
            if (write_piece(output, piece, len).is_err()) return err();
            if (args[k].call(f).is_err()) return err();
        }
    } else {
        const auto* specs = p.specs();
        for (usize k = 0; k < n; ++k) {
            const char* piece = text;
            const usize len = step[k].piece_len;
            text += len;
            if (write_piece(output, piece, len).is_err()) return err();
            const auto& s = specs[step[k].spec];
            f.set_fill(s.fill);
            f.set_align(static_cast<AlignSpec>(s.align));
            f.set_flags(s.flags);
            f.set_width(resolve_count(static_cast<CountSpec::Tag>(s.width_tag), s.width, args));
            f.set_precision(resolve_count(static_cast<CountSpec::Tag>(s.precision_tag), s.precision, args));
            if (args[step[k].slot].call(f).is_err()) return err();
        }
    }
    return write_piece(output, text, p.head.tail_len);
}

// A program that is one placeholder with default settings and no text
// ("{}", "{:?}"): the argument alone, without the loop.
[[gnu::noinline]] Result write_single(Write& output, const ArgumentV1& arg) {
    Formatter f(output);
    return arg.call(f);
}

}  // namespace

// Each form has a loop of its own, reached by a tail call, so that each is
// compiled with the registers to itself.
Result write(Write& output, const Arguments& arguments) {
    if (const void* program = arguments.program_) [[likely]] {
        if ((tmpl::program_flags(program) & tmpl::Wide) == 0) [[likely]] {
            const auto& head = *static_cast<const tmpl::CompactHead*>(program);
            if (head.flags == 0 && head.step_count == 1 && head.literal_len == 0)
                return write_single(output, arguments.args_[0]);
            return write_program<tmpl::Compact>(output, program, arguments.args_);
        }
        return write_program<tmpl::WideEncoding>(output, program, arguments.args_);
    }
    const Arguments::Lists& l = arguments.lists_;
    return write_lists(output, l.pieces, l.piece_count, l.specs, l.spec_count, arguments.args_, l.arg_count);
}

}  // namespace quon::fmt
