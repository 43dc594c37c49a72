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

// A `String` sink that holds the first bytes on the stack and allocates
// once, at the end, the capacity the string would have grown to had it been
// written directly: every write grows the counted capacity as the string's
// own append would (twice the capacity, at least what is needed and at
// least the least non-zero capacity), so the string returned is the same,
// capacity included, without the reallocations on the way. A text longer
// than the stage moves into a real string of the counted capacity and goes
// on there.
class StagedStringWriter final : public Write {
public:
    explicit StagedStringWriter(usize capacity) : cap_(capacity) {}

    Result write_str(str s) override {
        const usize n = s.len();
        if (spilled_) return sink().write_str(s);
        if (n > cap_ - len_) grow(n);
        if (n > STAGE - len_) {
            spill();
            return sink().write_str(s);
        }
        mem::copy_short(stage_ + len_, s.data(), n);
        len_ += n;
        return ok();
    }
    Result write_char(char32_t c) override {
        const chars::EncodedUtf8 e = chars::encode_utf8(c);
        return write_str(e.as_str());
    }
    // Room within the counted capacity only, as the string's own sink.
    char* reserve(usize n) override {
        if (spilled_) return sink().reserve(n);
        if (n > cap_ - len_ || n > STAGE - len_) return nullptr;
        return stage_ + len_;
    }
    void commit(usize n) override {
        if (spilled_) return sink().commit(n);
        len_ += n;
    }

    String finish() && {
        if (spilled_) return static_cast<String&&>(out_);
        String s = String::with_capacity(cap_);
        Vec<u8>& bytes = s.as_mut_vec();
        mem::copy(bytes.data(), stage_, len_);
        bytes.set_len(len_);
        return s;
    }

private:
    static constexpr usize STAGE = 256;

    void grow(usize n) {
        const usize required = len_ + n;  // len_ is below STAGE: no overflow
        usize doubled = 0;                // saturating, as the string's own growth
        if (__builtin_mul_overflow(cap_, usize{2}, &doubled)) doubled = ~usize{0};
        usize c = doubled > required ? doubled : required;
        if (c < RawVec<u8>::MIN_NON_ZERO_CAP) c = RawVec<u8>::MIN_NON_ZERO_CAP;
        cap_ = c;
    }
    [[gnu::noinline]] void spill() {
        out_ = String::with_capacity(cap_);
        Vec<u8>& bytes = out_.as_mut_vec();
        mem::copy(bytes.data(), stage_, len_);
        bytes.set_len(len_);
        spilled_ = true;
    }
    StringWriter sink() { return StringWriter(out_); }

    usize cap_;  // the capacity the string would have now
    usize len_ = 0;
    bool spilled_ = false;
    String out_;
    char stage_[STAGE];
};

}  // namespace

String format(const Arguments& arguments) {
    StagedStringWriter sink(starting_capacity(arguments));
    Result r = write(sink, arguments);
    if (r.is_err()) [[unlikely]]
        static_cast<Result&&>(r).expect("a formatting trait implementation returned an error");
    return static_cast<StagedStringWriter&&>(sink).finish();
}

String format_single(const ArgumentV1& argument) {
    StagedStringWriter sink(FORMAT_MIN_CAPACITY);
    Formatter f(sink);
    Result r = argument.call(f);
    if (r.is_err()) [[unlikely]]
        static_cast<Result&&>(r).expect("a formatting trait implementation returned an error");
    return static_cast<StagedStringWriter&&>(sink).finish();
}

String format_decimal(u64 magnitude, bool is_nonnegative) {
    static_assert(FORMAT_MIN_CAPACITY >= 21, "room for a sign and 20 digits");
    String out = String::with_capacity(FORMAT_MIN_CAPACITY);
    Vec<u8>& bytes = out.as_mut_vec();
    bytes.set_len(int_fmt::write_u64_text(magnitude, is_nonnegative, reinterpret_cast<char*>(bytes.data())));
    return out;
}

}  // namespace quon::fmt
