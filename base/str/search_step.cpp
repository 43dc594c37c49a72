/*
 * Writes search steps and matches as tuples of byte offsets for Debug output.
 */
#include "base/str/search_step.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"

namespace quon::fmt {

Result Impl<text::SearchStep, Debug>::fmt(const text::SearchStep& s, Formatter& f) {
    switch (s.kind) {
        case text::SearchStep::Kind::Match: return f.debug_tuple("Match").field(s.start).field(s.end).finish();
        case text::SearchStep::Kind::Reject: return f.debug_tuple("Reject").field(s.start).field(s.end).finish();
        case text::SearchStep::Kind::Done: break;
    }
    // Only the kind is written here, since a Done step's offsets carry no meaning.
    return f.write_str("Done");
}

Result Impl<text::Match, Debug>::fmt(const text::Match& m, Formatter& f) {
    // The empty name leaves a bare pair, such as `(2, 5)`.
    return f.debug_tuple("").field(m.start).field(m.end).finish();
}

}  // namespace quon::fmt
