#include "heap/str/repeat.hpp"

#include "heap/raw_vec/raw_vec.hpp"

namespace quon::text {

String repeat(str s, usize n) {
    if (n == 0) return String();
    usize total = 0;
    if (__builtin_mul_overflow(s.len(), n, &total)) raw_vec::capacity_overflow();
    Vec<u8> buf = Vec<u8>::with_capacity(total);
    u8* p = buf.data();
    if (total != 0) {
        mem::copy(p, s.bytes(), s.len());
        usize filled = s.len();
        // Double the filled part floor(log2 n) times...
        for (usize m = n; m > 1; m >>= 1) {
            mem::copy(p + filled, p, filled);
            filled *= 2;
        }
        // ...then copy what is still missing from the start.
        if (filled < total) mem::copy(p + filled, p, total - filled);
    }
    buf.set_len(total);
    return String::from_utf8_unchecked(static_cast<Vec<u8>&&>(buf));
}

}  // namespace quon::text
