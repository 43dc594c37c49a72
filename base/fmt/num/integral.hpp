// The hand-off of rendered digits to the formatter, shared by the decimal and
// radix writers.
#pragma once

#include "base/fmt/formatter.hpp"
#include "base/str/str.hpp"

namespace quon::fmt::int_fmt {

// Writes the digits at buf[cur, end) exactly as `pad_integral(is_nonnegative,
// prefix, digits)` does. Without a width there is no padding to compute, so
// when the buffer has room before the digits the sign and the prefix (under
// `alternate`) are stored in front of them and the whole number goes to the
// output in a single write.
inline Result write_integral(Formatter& f, bool is_nonnegative, str prefix, char* buf, usize cur, usize end) {
    if (f.width().is_none()) [[likely]] {
        const bool use_prefix = f.alternate();
        const usize need = 1 + (use_prefix ? prefix.len() : 0);
        if (cur >= need) {
            if (use_prefix) {
                cur -= prefix.len();
                mem::copy(buf + cur, prefix.data(), prefix.len());
            }
            // Branch-free: the sign of random values is unpredictable.
            buf[cur - 1] = is_nonnegative ? '+' : '-';
            cur -= static_cast<usize>(!is_nonnegative || f.sign_plus());
            return f.write_str(str::from_utf8_unchecked(buf + cur, end - cur));
        }
    }
    return f.pad_integral(is_nonnegative, prefix, str::from_utf8_unchecked(buf + cur, end - cur));
}

}  // namespace quon::fmt::int_fmt
