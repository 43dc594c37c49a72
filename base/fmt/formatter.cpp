// The padding routines of `Formatter`.
#include "base/fmt/formatter.hpp"

namespace quon::fmt {

namespace {

constexpr bool is_continuation(u8 byte) { return (byte & 0xC0) == 0x80; }

// Splits `padding` into the fill before and after the text.
struct Split {
    // Both fields count fill characters, not bytes.
    usize pre;
    usize post;
};
// An explicit alignment wins; `unspecified` supplies the caller's default, which is left for text
// and right for numbers.
Split split_padding(AlignSpec align, AlignSpec unspecified, usize padding) {
    if (align == AlignSpec::Unknown) align = unspecified;
    switch (align) {
        case AlignSpec::Left:
            return {0, padding};
        case AlignSpec::Center:
            // An odd padding puts the extra fill after the text: 5 splits into 2 before and 3
            // after.
            return {padding / 2, (padding + 1) / 2};
        default:
            return {padding, 0};
    }
}

usize decimal_len(u16 v) { return v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5; }

constexpr char ZEROES[] = "0000000000000000000000000000000000000000000000000000000000000000";
// 64 digits plus the terminating NUL; write_formatted_parts slices up to 64 bytes from this array,
// so the two sizes must change together.
static_assert(sizeof(ZEROES) == 65);

}  // namespace

usize char_count(str text) {
    // Counts the bytes that are not continuation bytes (10xxxxxx), a word at
    // a time: a byte is a continuation byte when its bit 7 is set and bit 6
    // is clear. Shifting the word left by one moves each byte's bit 6 into its
    // bit 7; what crosses into the next byte lands in bit 0 and is masked off.
    const u8* p = text.bytes();
    const usize len = text.len();
    usize continuation = 0;
    usize i = 0;
    for (; i + 8 <= len; i += 8) {
        u64 w;
        mem::copy(&w, p + i, 8);
        // For the two bytes C3 A9, C3 has bit 6 set and drops out while A9 has it clear and is
        // counted, giving one continuation byte and so one character.
        continuation += static_cast<usize>(__builtin_popcountll(w & ~(w << 1) & 0x8080808080808080ull));
    }
    // The last zero to seven bytes don't fill a word and are tested singly.
    for (; i < len; ++i) continuation += is_continuation(p[i]);
    return len - continuation;
}

// None means that no alignment was requested, which lets a caller tell this apart from an explicit
// Left.
Option<Alignment> Formatter::align() const {
    switch (align_) {
        case AlignSpec::Left:
            return Some(Alignment::Left);
        case AlignSpec::Right:
            return Some(Alignment::Right);
        case AlignSpec::Center:
            return Some(Alignment::Center);
        case AlignSpec::Unknown:
            break;
    }
    return None;
}

// Writes the fill `count` times and stops at the first sink error. The count is in characters, so
// a multi-byte fill takes more bytes than `count`.
Result Formatter::write_padding(usize count) {
    const char32_t fill = fill_;
    for (usize i = 0; i < count; ++i)
        if (out_->write_char(fill).is_err()) return err();
    return ok();
}

// Precision, width or both are set.
Result Formatter::pad_slow(str text) {
    usize chars;
    if (precision_.is_some()) {
        // Cut after the p-th character; count characters on the way.
        const usize p = precision_.value();
        const u8* b = text.bytes();
        usize seen = 0;
        usize cut = text.len();
        for (usize i = 0; i < text.len(); ++i) {
            // Only a character's first byte may count or become the cut, so a multi-byte sequence
            // is never split. With precision 2, "aéb" is cut at byte 3, just before the b.
            if (is_continuation(b[i])) continue;
            if (seen == p) {
                cut = i;
                break;
            }
            ++seen;
        }
        text = text.slice_unchecked(0, cut);
        // `seen` is the character count of the shortened text, so the width step needs no second
        // scan. It is less than the precision when the text was shorter.
        chars = seen;
        if (width_.is_none()) return out_->write_str(text);
    } else {
        chars = char_count(text);
    }

    // Reached only with a width set: without a precision the caller guarantees one, and the
    // precision branch has already returned if there was none.
    const usize width = width_.value();
    if (chars >= width) return out_->write_str(text);
    Split s = split_padding(align_, AlignSpec::Left, width - chars);
    if (write_padding(s.pre).is_err()) return err();
    if (out_->write_str(text).is_err()) return err();
    return write_padding(s.post);
}

// Pads sign, prefix and digits as one unit. `digits` carries no sign of its own, and its byte
// length is taken as its character count, so it must be ASCII.
Result Formatter::pad_integral(bool is_nonnegative, str prefix, str digits) {
    usize length = digits.len();
    char32_t sign = 0;
    if (!is_nonnegative) {
        sign = U'-';
        ++length;
    } else if (sign_plus()) {
        sign = U'+';
        ++length;
    }
    const bool use_prefix = alternate();
    // The prefix counts toward the width only in alternate form, the same condition under which
    // write_prefix emits it.
    if (use_prefix) length += char_count(prefix);

    auto write_prefix = [&]() -> Result {
        if (sign != 0 && out_->write_char(sign).is_err()) return err();
        if (use_prefix) return out_->write_str(prefix);
        return ok();
    };

    // This test also keeps the unsigned subtraction `width - length` below from wrapping around.
    if (width_.is_none() || length >= width_.value()) {
        if (write_prefix().is_err()) return err();
        return out_->write_str(digits);
    }
    const usize width = width_.value();
    // Zeros go between the prefix and the digits, and the requested fill and alignment are
    // ignored. For -255 in hex with prefix "0x" and width 8, length is 5, so three zeros give
    // -0x000ff.
    if (sign_aware_zero_pad()) {
        const char32_t old_fill = fill_;
        const AlignSpec old_align = align_;
        fill_ = U'0';
        align_ = AlignSpec::Right;
        if (write_prefix().is_err()) return err();
        if (write_padding(width - length).is_err()) return err();
        if (out_->write_str(digits).is_err()) return err();
        fill_ = old_fill;
        align_ = old_align;
        return ok();
    }
    // Ordinary fill stays outside the sign and prefix, the reverse of the zero-padded case: the
    // same number right-aligned with spaces has three spaces before -0xff.
    Split s = split_padding(align_, AlignSpec::Right, width - length);
    if (write_padding(s.pre).is_err()) return err();
    if (write_prefix().is_err()) return err();
    if (out_->write_str(digits).is_err()) return err();
    return write_padding(s.post);
}

// Width is compared with byte lengths here, so the sign and the parts must be ASCII for the
// padding to come out right.
Result Formatter::pad_formatted_parts(const Formatted& formatted) {
    if (width_.is_none()) return write_formatted_parts(formatted);

    // The width is adjusted for this call only; the formatter's own width
    // stays as it was for whatever it formats next.
    usize width = width_.value();
    Formatted parts = formatted;
    const char32_t old_fill = fill_;
    const AlignSpec old_align = align_;
    if (sign_aware_zero_pad()) {
        if (out_->write_str(parts.sign).is_err()) return err();
        // The sign is already written, so its columns leave the width, clamped at zero to avoid
        // wrapping. With sign "-", width 8 and four bytes of parts, 7 - 4 leaves three zeros.
        width = width > parts.sign.len() ? width - parts.sign.len() : 0;
        // Clearing the sign in the local copy keeps it from being written or counted a second
        // time.
        parts.sign = str();
        fill_ = U'0';
        align_ = AlignSpec::Right;
    }

    // From here on errors are carried in `result` instead of returned, so that the fill and
    // alignment are restored on failure too.
    Result result = ok();
    const usize total = parts.len();
    if (width <= total) {
        result = write_formatted_parts(parts);
    } else {
        Split s = split_padding(align_, AlignSpec::Right, width - total);
        result = write_padding(s.pre);
        if (result.is_ok()) result = write_formatted_parts(parts);
        if (result.is_ok()) result = write_padding(s.post);
    }
    fill_ = old_fill;
    align_ = old_align;
    return result;
}

// Writes the sign and parts straight to the sink without any padding; the first error ends the
// output, with earlier pieces already written.
Result Formatter::write_formatted_parts(const Formatted& formatted) {
    if (!formatted.sign.is_empty() && out_->write_str(formatted.sign).is_err()) return err();
    for (const Part& part : formatted.parts) {
        switch (part.kind()) {
            case Part::Kind::Zero: {
                usize n = part.zero_count();
                // Long zero runs go out in blocks of 64, leaving 1 to 64 for the final write: 130
                // zeros become 64, 64 and 2.
                while (n > 64) {
                    if (out_->write_str(str::from_utf8_unchecked(ZEROES, 64)).is_err()) return err();
                    n -= 64;
                }
                if (n > 0 && out_->write_str(str::from_utf8_unchecked(ZEROES, n)).is_err()) return err();
                break;
            }
            case Part::Kind::Num: {
                // Five bytes hold the largest u16, 65535; the text is passed with its length, so
                // no terminator is needed.
                char buf[5];
                u16 v = part.num_value();
                const usize len = decimal_len(v);
                for (usize i = len; i-- > 0;) {
                    buf[i] = static_cast<char>('0' + v % 10);
                    v = static_cast<u16>(v / 10);
                }
                if (out_->write_str(str::from_utf8_unchecked(buf, len)).is_err()) return err();
                break;
            }
            case Part::Kind::Copy: {
                Slice<const u8> b = part.copy_bytes();
                if (out_->write_str(str::from_utf8_unchecked(b.data(), b.len())).is_err()) return err();
                break;
            }
        }
    }
    return ok();
}

}  // namespace quon::fmt
