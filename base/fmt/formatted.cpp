/*
 * Serializes a sign and its parts into a caller's byte buffer: Formatted::write puts the sign
 * first, then lets each Part append itself to what remains, and gives None once something does not
 * fit, leaving the pieces already written in the buffer.
 */
#include "base/fmt/formatted.hpp"

namespace quon::fmt {

Option<usize> Part::write(u8* out, usize out_len) const {
    const usize n = len();
    if (out_len < n) return None;
    switch (kind_) {
        case Kind::Zero:
            mem::fill(out, '0', n);
            break;
        case Kind::Num: {
            u16 v = static_cast<u16>(n_);
            // Digits come out lowest first, so the loop fills from the end: 305 stores 5, 0, 3 at
            // indexes 2, 1, 0.
            for (usize i = n; i-- > 0;) {
                out[i] = static_cast<u8>('0' + v % 10);
                v = static_cast<u16>(v / 10);
            }
            break;
        }
        case Kind::Copy:
            mem::copy(out, bytes_, n);
            break;
    }
    return Some(n);
}

Option<usize> Formatted::write(u8* out, usize out_len) const {
    if (out_len < sign.len()) return None;
    mem::copy(out, sign.data(), sign.len());
    usize written = sign.len();
    for (const Part& p : parts) {
        Option<usize> n = p.write(out + written, out_len - written);
        if (n.is_none()) return None;
        written += n.value();
    }
    return Some(written);
}

}  // namespace quon::fmt
