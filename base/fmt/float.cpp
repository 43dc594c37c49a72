#include "base/fmt/float.hpp"

#include "base/fmt/formatter.hpp"
#include "base/num/flt2dec/flt2dec.hpp"
#include "base/num/flt2dec/strategy/grisu.hpp"

namespace quon::fmt {

namespace {

namespace flt2dec = quon::num::flt2dec;
namespace grisu = quon::num::flt2dec::strategy::grisu;
using flt2dec::Sign;

// Digit buffers: shortest digits never need more than MAX_SIG_DIGITS bytes;
// the exact modes are bounded by estimate_max_buf_len, which stays below
// 1024 for every f64.
constexpr usize EXACT_BUF = 1024;

// Renders sign and parts into `out` (at least CAP bytes); None when they
// need more. A local copy of Formatted::write, inlined for the common
// case of a short number.
constexpr usize CAP = 96;
inline Option<usize> render(const Formatted& formatted, u8* out) {
    usize n = formatted.sign.len();
    if (n > 0) out[0] = static_cast<u8>(formatted.sign.data()[0]);
    for (const Part& part : formatted.parts) {
        switch (part.kind()) {
            case Part::Kind::Copy: {
                const Slice<const u8> b = part.copy_bytes();
                if (b.len() > CAP - n) return None;
                // Parts are a few bytes long: a plain loop beats a call to memcpy.
                for (usize k = 0; k < b.len(); ++k) out[n + k] = b.data()[k];
                n += b.len();
                break;
            }
            case Part::Kind::Zero: {
                const usize z = part.zero_count();
                if (z > CAP - n) return None;
                for (usize k = 0; k < z; ++k) out[n + k] = '0';
                n += z;
                break;
            }
            case Part::Kind::Num: {
                if (CAP - n < 5) return None;
                u16 v = part.num_value();
                const usize len = part.len();
                for (usize k = len; k-- > 0;) {
                    out[n + k] = static_cast<u8>('0' + v % 10);
                    v = static_cast<u16>(v / 10);
                }
                n += len;
                break;
            }
        }
    }
    return Some(n);
}

// Writes the rendered number. Without a width, short renderings go to the
// sink in one piece, which saves it a call per part.
Result emit(Formatter& f, const Formatted& formatted) {
    if (f.width().is_none()) {
        u8 out[CAP];
        const Option<usize> n = render(formatted, out);
        if (n.is_some()) return f.write_str(str::from_utf8_unchecked(out, n.value()));
        return f.write_formatted_parts(formatted);
    }
    return f.pad_formatted_parts(formatted);
}

flt2dec::Digits shortest(const flt2dec::Decoded& d, Slice<u8> buf) { return grisu::format_shortest(d, buf); }
flt2dec::Digits exact(const flt2dec::Decoded& d, Slice<u8> buf, i16 limit) { return grisu::format_exact(d, buf, limit); }

template <class F>
Result decimal_exact(Formatter& f, F v, Sign sign, usize precision) {
    u8 buf[EXACT_BUF];
    Part parts[4] = {Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0)};
    return emit(f, flt2dec::to_exact_fixed_str(exact, v, sign, precision, Slice<u8>(buf), Slice<Part>(parts)));
}

template <class F>
Result decimal_shortest(Formatter& f, F v, Sign sign, usize min_precision) {
    u8 buf[flt2dec::MAX_SIG_DIGITS];
    Part parts[4] = {Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0)};
    return emit(f, flt2dec::to_shortest_str(shortest, v, sign, min_precision, Slice<u8>(buf), Slice<Part>(parts)));
}

template <class F>
Result decimal(Formatter& f, F v, Sign sign, usize min_precision) {
    if (f.precision().is_some()) return decimal_exact(f, v, sign, f.precision().value());
    return decimal_shortest(f, v, sign, min_precision);
}

template <class F>
Result exponential(Formatter& f, F v, bool upper) {
    const Sign sign = f.sign_plus() ? Sign::MinusPlus : Sign::Minus;
    Part parts[6] = {Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0)};
    if (f.precision().is_some()) {
        const usize p = f.precision().value();
        const usize ndigits = p == ~usize{0} ? p : p + 1;
        u8 buf[EXACT_BUF];
        return emit(f, flt2dec::to_exact_exp_str(exact, v, sign, ndigits, upper, Slice<u8>(buf), Slice<Part>(parts)));
    }
    u8 buf[flt2dec::MAX_SIG_DIGITS];
    return emit(f, flt2dec::to_shortest_exp_str(shortest, v, sign, 0, 0, upper, Slice<u8>(buf), Slice<Part>(parts)));
}

template <class F>
Result display(F v, Formatter& f) {
    return decimal(f, v, f.sign_plus() ? Sign::MinusPlus : Sign::Minus, 0);
}
template <class F>
Result debug(F v, Formatter& f) {
    return decimal(f, v, f.sign_plus() ? Sign::MinusPlusRaw : Sign::MinusRaw, 1);
}

}  // namespace

Result Impl<double, Display>::fmt(const double& v, Formatter& f) { return display(v, f); }
Result Impl<double, Debug>::fmt(const double& v, Formatter& f) { return debug(v, f); }
Result Impl<double, LowerExp>::fmt(const double& v, Formatter& f) { return exponential(f, v, false); }
Result Impl<double, UpperExp>::fmt(const double& v, Formatter& f) { return exponential(f, v, true); }
Result Impl<float, Display>::fmt(const float& v, Formatter& f) { return display(v, f); }
Result Impl<float, Debug>::fmt(const float& v, Formatter& f) { return debug(v, f); }
Result Impl<float, LowerExp>::fmt(const float& v, Formatter& f) { return exponential(f, v, false); }
Result Impl<float, UpperExp>::fmt(const float& v, Formatter& f) { return exponential(f, v, true); }

}  // namespace quon::fmt
