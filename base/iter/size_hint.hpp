// `iter::SizeHint`: the bounds an iterator gives on the number of items it
// has left: at least `lower`, at most `upper` (none: no known bound).
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"

namespace quon::iter {

struct SizeHint {
    usize lower;
    Option<usize> upper;

    friend constexpr bool operator==(const SizeHint& a, const SizeHint& b) {
        return a.lower == b.lower && a.upper == b.upper;
    }
};

// The hint of an iterator that knows its remaining length exactly.
constexpr SizeHint exact_size(usize n) { return SizeHint{n, Some(n)}; }

}  // namespace quon::iter
