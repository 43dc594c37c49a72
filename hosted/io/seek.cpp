/*
 * Renders a seek target as its variant name around its offset, with the tag deciding whether the
 * stored 64 bits are read as unsigned or signed.
 */
#include "hosted/io/seek.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"

namespace quon::fmt {

Result Impl<io::SeekFrom, Debug>::fmt(const io::SeekFrom& s, Formatter& f) {
    switch (s.tag()) {
        case io::SeekFrom::Tag::Start: {
            // Read unsigned, so a start offset of 2^63 prints as 9223372036854775808, not as a
            // negative number.
            const u64 offset = s.start();
            return f.debug_tuple("Start").field(offset).finish();
        }
        case io::SeekFrom::Tag::End: {
            const i64 offset = s.offset();
            return f.debug_tuple("End").field(offset).finish();
        }
        case io::SeekFrom::Tag::Current: break;
    }
    const i64 offset = s.offset();
    return f.debug_tuple("Current").field(offset).finish();
}

}  // namespace quon::fmt
