/*
 * Holds the out-of-line parts of the buffer views: the panic for advancing past a buffer's end,
 * and debug output, which hands the viewed bytes to the byte slice's own formatting.
 */
#include "hosted/io/io_slice.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/panicking/entry.hpp"
#include "base/slice/slice_debug.hpp"

namespace quon::io::detail {

void advance_beyond_length(Location loc) { panicking::panic("advancing IoSlice beyond its length", loc); }

}  // namespace quon::io::detail

namespace quon::fmt {

Result Impl<io::IoSlice, Debug>::fmt(const io::IoSlice& s, Formatter& f) {
    return Impl<Slice<const u8>, Debug>::fmt(s.as_slice(), f);
}
Result Impl<io::IoSliceMut, Debug>::fmt(const io::IoSliceMut& s, Formatter& f) {
    return Impl<Slice<const u8>, Debug>::fmt(s.as_slice(), f);
}

}  // namespace quon::fmt
