// The index checks of `Vec`: one cold, out-of-line panic per operation, with
// the index and the length in plain decimal.
#pragma once

#include "base/core/types.hpp"
#include "base/panic/location.hpp"

namespace quon::vec {

// "swap_remove index (is {index}) should be < len (is {len})"
[[noreturn, gnu::cold]] void swap_remove_index_fail(usize index, usize len, Location loc);
// "insertion index (is {index}) should be <= len (is {len})"
[[noreturn, gnu::cold]] void insert_index_fail(usize index, usize len, Location loc);
// "removal index (is {index}) should be < len (is {len})"
[[noreturn, gnu::cold]] void remove_index_fail(usize index, usize len, Location loc);
// "`at` split index (is {at}) should be <= len (is {len})"
[[noreturn, gnu::cold]] void split_off_index_fail(usize at, usize len, Location loc);

}  // namespace quon::vec
