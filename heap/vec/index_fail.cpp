/*
 * Formats the panic messages for bad `Vec` positions and passes on the given location, so that the
 * report can name it.
 */
#include "heap/vec/index_fail.hpp"

#include "base/fmt/fmt.hpp"
#include "base/panicking/entry.hpp"

namespace quon::vec {

void swap_remove_index_fail(usize index, usize len, Location loc) {
    panicking::panic_fmt(fmt::format_args<"swap_remove index (is {}) should be < len (is {})">(index, len), loc);
}

// The bound is `<=` because inserting at the length appends: with length 3, index 3 is allowed,
// whereas removal stops at 2.
void insert_index_fail(usize index, usize len, Location loc) {
    panicking::panic_fmt(fmt::format_args<"insertion index (is {}) should be <= len (is {})">(index, len), loc);
}

void remove_index_fail(usize index, usize len, Location loc) {
    panicking::panic_fmt(fmt::format_args<"removal index (is {}) should be < len (is {})">(index, len), loc);
}

void split_off_index_fail(usize at, usize len, Location loc) {
    panicking::panic_fmt(fmt::format_args<"`at` split index (is {}) should be <= len (is {})">(at, len), loc);
}

}  // namespace quon::vec
