// `Formatter`: the state handed to every formatting function, and the padding
// routines that turn rendered text into padded, signed, aligned output.
//
// A `Formatter` borrows its output sink; it never owns it.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/arguments.hpp"
#include "base/fmt/formatted.hpp"
#include "base/fmt/write.hpp"
#include "base/option/option.hpp"
#include "base/str/str.hpp"

namespace quon::fmt {

class DebugStruct;
class DebugTuple;
class DebugList;
class DebugSet;
class DebugMap;

class Formatter final : public Write {
public:
    // Default settings: no flags, fill ' ', alignment unspecified, no width or precision.
    explicit Formatter(Write& output)
        : flags_(0), fill_(U' '), align_(AlignSpec::Unknown), width_(None), precision_(None), out_(&output) {}

    // Writes forwarded to the output, unpadded.
    Result write_str(str text) override { return out_->write_str(text); }
    Result write_char(char32_t c) override { return out_->write_char(c); }
    // A nested template, formatted with fresh default settings.
    Result write_fmt(const Arguments& arguments) override { return write(*out_, arguments); }
    // The output's spare room, unpadded like the writes above.
    char* reserve(usize n) override { return out_->reserve(n); }
    void commit(usize n) override { out_->commit(n); }

    // Writes `text` honouring precision (a cut after that many characters),
    // width, fill and alignment (default Left).
    Result pad(str text) {
        if (width_.is_none() && precision_.is_none()) [[likely]]
            return out_->write_str(text);
        return pad_slow(text);
    }

    // Width and precision reach a value's text only through the padding
    // routines: a formatting function that writes its pieces itself (with
    // `write_str`, `write_fmt` or the Debug builders) ignores `{:>60}` and
    // `{:.3}`. To honour them, render the text and pad it as a whole:
    //
    //     return f.pad_display(fmt::format_args<"({}, {})">(p.x, p.y));
    //
    // `pad_display` renders the Display text of `value` with fresh default
    // settings, then pads it as `pad` does. A text of up to 256 bytes is
    // rendered once into a buffer on the stack; a longer one is rendered
    // twice, once to count its characters and once to write them, so its
    // Display must give the same text both times. Nothing is allocated.
    template <class T>
        requires Implements<T, Display>
    Result pad_display(const T& value) {
        return pad_rendered(&value, &erased<T, Display>);
    }
    Result pad_display(const Arguments& arguments);
    // The same for any formatting function `render` of `value`.
    Result pad_rendered(const void* value, FmtFn render);

    // Writes a number whose digits are already rendered: the sign ('-' when
    // not nonnegative, '+' under `sign_plus`), `prefix` under `alternate`, then
    // the digits, padded to the width (default alignment Right; under
    // `sign_aware_zero_pad` zeros go between sign/prefix and digits).
    Result pad_integral(bool is_nonnegative, str prefix, str digits);

    // Writes a number given as sign plus parts, padded to the width (default
    // alignment Right; under `sign_aware_zero_pad` the sign comes first and
    // zeros fill up to the width). The formatter's own settings are unchanged.
    Result pad_formatted_parts(const Formatted& formatted);
    // Writes sign and parts without padding.
    Result write_formatted_parts(const Formatted& formatted);

    // Accessors.
    u32 flags() const { return flags_; }
    char32_t fill() const { return fill_; }
    Option<Alignment> align() const;
    Option<usize> width() const { return width_; }
    Option<usize> precision() const { return precision_; }
    bool sign_plus() const { return flag(SignPlus); }
    bool sign_minus() const { return flag(SignMinus); }
    bool alternate() const { return flag(Alternate); }
    bool sign_aware_zero_pad() const { return flag(SignAwareZeroPad); }
    bool debug_lower_hex() const { return flag(DebugLowerHex); }
    bool debug_upper_hex() const { return flag(DebugUpperHex); }

    // Setters for formatting functions that adjust settings around a nested
    // call (and restore them afterwards) and for the engine.
    void set_flags(u32 flags) { flags_ = flags; }
    void set_fill(char32_t fill) { fill_ = fill; }
    void set_align(AlignSpec align) { align_ = align; }
    AlignSpec align_spec() const { return align_; }
    void set_width(Option<usize> width) { width_ = width; }
    void set_precision(Option<usize> precision) { precision_ = precision; }

    // The output sink.
    Write& output() const { return *out_; }
    // A formatter with every setting of this one but another output.
    Formatter with_output(Write& output) const {
        Formatter f(*this);
        f.out_ = &output;
        return f;
    }

    // Debug builders (see builders.hpp).
    DebugStruct debug_struct(str name);
    DebugTuple debug_tuple(str name);
    DebugList debug_list();
    DebugSet debug_set();
    DebugMap debug_map();

private:
    friend Result write(Write& output, const Arguments& arguments);

    bool flag(Flag f) const { return (flags_ >> f) & 1; }
    Result pad_slow(str text);
    Result write_padding(usize count);

    u32 flags_;
    char32_t fill_;
    AlignSpec align_;
    Option<usize> width_;
    Option<usize> precision_;
    Write* out_;
};

// Number of characters (Unicode scalar values) in well-formed UTF-8 text.
usize char_count(str text);

}  // namespace quon::fmt
