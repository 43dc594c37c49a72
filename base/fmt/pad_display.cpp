// `Formatter::pad_display`: a value's text rendered, then padded as a whole.
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/fixed_writer.hpp"
#include "base/fmt/formatter.hpp"

namespace quon::fmt {

namespace {

constexpr bool is_continuation(u8 byte) { return (byte & 0xC0) == 0x80; }

// Counts the characters of everything written to it.
class CharCounter final : public Write {
public:
    Result write_str(str s) override {
        chars += char_count(s);
        return ok();
    }
    usize chars = 0;
};

// Passes the first `limit` characters on to `out` and drops the rest.
class CharLimit final : public Write {
public:
    CharLimit(Write& out, usize limit) : out_(&out), left_(limit) {}
    Result write_str(str s) override {
        if (left_ == 0) return ok();
        const u8* b = s.bytes();
        usize cut = s.len();
        for (usize i = 0; i < s.len(); ++i) {
            if (is_continuation(b[i])) continue;
            if (left_ == 0) {
                cut = i;
                break;
            }
            --left_;
        }
        return out_->write_str(s.slice_unchecked(0, cut));
    }

private:
    Write* out_;
    usize left_;
};

}  // namespace

Result Formatter::pad_display(const Arguments& arguments) {
    return pad_rendered(&arguments, &erased<Arguments, Display>);
}

Result Formatter::pad_rendered(const void* value, FmtFn render) {
    if (width_.is_none() && precision_.is_none()) {
        Formatter plain(*out_);
        return render(value, plain);
    }

    FixedBuffer<256> text;
    Formatter into_text(text);
    if (render(value, into_text).is_ok()) return pad(text.as_str());
    if (!text.truncated()) return err();  // the value's own formatting failed

    // Longer than the buffer: count first, then write between the fills.
    CharCounter counter;
    Formatter into_counter(counter);
    if (render(value, into_counter).is_err()) return err();
    usize chars = counter.chars;
    if (precision_.is_some() && precision_.value() < chars) chars = precision_.value();

    usize pre = 0, post = 0;
    if (width_.is_some() && width_.value() > chars) {
        const usize padding = width_.value() - chars;
        switch (align_) {
            case AlignSpec::Right:
                pre = padding;
                break;
            case AlignSpec::Center:
                pre = padding / 2;
                post = padding - pre;
                break;
            default:  // Left, and unspecified as for any text
                post = padding;
                break;
        }
    }
    if (write_padding(pre).is_err()) return err();
    CharLimit limited(*out_, chars);
    Formatter into_out(limited);
    if (render(value, into_out).is_err()) return err();
    return write_padding(post);
}

}  // namespace quon::fmt
