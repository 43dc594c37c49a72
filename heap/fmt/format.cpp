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

namespace {

// The starting capacity of `format`: the estimate, raised to the minimum
// when there are arguments. With arguments, an estimate of 0 (a leading
// argument and less than 16 bytes of pieces) and twice a total below 16 are
// both raised to the minimum, so the first piece need not be looked at:
// the capacity is the larger of the minimum and twice the total. A compiled
// program gives both counts in its head.
template <class Head>
usize compiled_capacity(const void* program) {
    const Head& head = *static_cast<const Head*>(program);
    const usize total = head.literal_len;
    if (head.slot_count == 0) return total;
    static_assert(sizeof(head.literal_len) < sizeof(usize), "twice the total cannot overflow");
    return 2 * total > FORMAT_MIN_CAPACITY ? 2 * total : FORMAT_MIN_CAPACITY;
}

usize starting_capacity(const Arguments& arguments) {
    if (const void* program = arguments.program()) [[likely]] {
        if ((tmpl::program_flags(program) & tmpl::Wide) == 0) [[likely]]
            return compiled_capacity<tmpl::CompactHead>(program);
        return compiled_capacity<tmpl::WideHead>(program);
    }
    const usize capacity = estimated_capacity(arguments);
    if (!arguments.args().is_empty() && capacity < FORMAT_MIN_CAPACITY) return FORMAT_MIN_CAPACITY;
    return capacity;
}

}  // namespace

String format(const Arguments& arguments) {
    const usize capacity = starting_capacity(arguments);
    String out = String::with_capacity(capacity);
    StringWriter sink(out);
    Result r = write(sink, arguments);
    if (r.is_err()) [[unlikely]]
        static_cast<Result&&>(r).expect("a formatting trait implementation returned an error");
    return out;
}

String format_single(const ArgumentV1& argument) {
    String out = String::with_capacity(FORMAT_MIN_CAPACITY);
    StringWriter sink(out);
    Formatter f(sink);
    Result r = argument.call(f);
    if (r.is_err()) [[unlikely]]
        static_cast<Result&&>(r).expect("a formatting trait implementation returned an error");
    return out;
}

String format_decimal(u64 magnitude, bool is_nonnegative) {
    static_assert(FORMAT_MIN_CAPACITY >= 21, "room for a sign and 20 digits");
    String out = String::with_capacity(FORMAT_MIN_CAPACITY);
    Vec<u8>& bytes = out.as_mut_vec();
    bytes.set_len(int_fmt::write_u64_text(magnitude, is_nonnegative, reinterpret_cast<char*>(bytes.data())));
    return out;
}

}  // namespace quon::fmt
