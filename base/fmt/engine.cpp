// The formatting engine: walks a precompiled template and calls each
// argument's formatting function with a configured `Formatter`.
#include "base/fmt/arguments.hpp"
#include "base/fmt/formatter.hpp"

namespace quon::fmt {

namespace {

// Resolves a width or precision spec; a count taken from an argument that
// does not hold a count acts as absent.
Option<usize> resolve_count(const CountSpec& count, const ArgumentV1* args) {
    switch (count.tag) {
        case CountSpec::Tag::Literal:
            return Some(count.value);
        case CountSpec::Tag::FromArgument:
            return args[count.value].as_usize();
        case CountSpec::Tag::Unset:
            break;
    }
    return None;
}

}  // namespace

// An empty piece (the text before a leading `{}`, or between two adjacent
// placeholders) is not passed to the output: writing nothing is the same text,
// and the skipped call is an indirect one per argument.
Result write(Write& output, const Arguments& arguments) {
    Formatter f(output);
    const str* pieces = arguments.pieces().data();
    const usize piece_count = arguments.pieces().len();
    const ArgumentV1* args = arguments.args().data();
    usize n;

    Option<Slice<const ArgumentSpec>> specs = arguments.specs();
    if (specs.is_none()) {
        n = piece_count < arguments.args().len() ? piece_count : arguments.args().len();
        for (usize k = 0; k < n; ++k) {
            if (!pieces[k].is_empty() && output.write_str(pieces[k]).is_err()) return err();
            if (args[k].call(f).is_err()) return err();
        }
    } else {
        const ArgumentSpec* spec = specs.value().data();
        const usize spec_count = specs.value().len();
        n = piece_count < spec_count ? piece_count : spec_count;
        for (usize k = 0; k < n; ++k) {
            if (!pieces[k].is_empty() && output.write_str(pieces[k]).is_err()) return err();
            const ArgumentSpec& s = spec[k];
            f.fill_ = s.fill;
            f.align_ = s.align;
            f.flags_ = s.flags;
            f.width_ = resolve_count(s.width, args);
            f.precision_ = resolve_count(s.precision, args);
            if (args[s.position].call(f).is_err()) return err();
        }
    }

    if (n < piece_count && !pieces[n].is_empty() && output.write_str(pieces[n]).is_err()) return err();
    return ok();
}

}  // namespace quon::fmt
