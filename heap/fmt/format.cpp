#include "heap/fmt/format.hpp"

#include "base/fmt/fmt.hpp"

namespace quon::fmt {

usize estimated_capacity(const Arguments& arguments) {
    const usize total = arguments.literal_len();
    if (arguments.args().is_empty()) return total;
    if (arguments.piece(0).is_empty() && total < 16) return 0;
    usize doubled = 0;
    if (__builtin_mul_overflow(total, usize{2}, &doubled)) return 0;
    return doubled;
}

String format(const Arguments& arguments) {
    usize capacity = estimated_capacity(arguments);
    if (!arguments.args().is_empty() && capacity < FORMAT_MIN_CAPACITY) capacity = FORMAT_MIN_CAPACITY;
    String out = String::with_capacity(capacity);
    StringWriter sink(out);
    Result r = write(sink, arguments);
    if (r.is_err()) [[unlikely]]
        static_cast<Result&&>(r).expect("a formatting trait implementation returned an error");
    return out;
}

}  // namespace quon::fmt
