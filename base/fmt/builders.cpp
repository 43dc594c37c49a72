/*
 * Turns a chain of builder calls into punctuated Debug text, writing as the calls arrive instead
 * of collecting entries. Structs and tuples open their bracket with the first field, whereas
 * lists, sets and maps open it at construction, and the finishing calls depend on that difference.
 * In pretty mode an entry is formatted by a nested Formatter whose sink is a `PadAdapter`. The
 * adapter's state lives outside it and remembers whether the next byte starts a line, which lets a
 * map carry it from a key to its value.
 */
#include "base/fmt/builders.hpp"

#include "base/panicking/entry.hpp"

namespace quon::fmt {

namespace {

// Formats a value in pretty mode: the formatter's settings, written through
// a padding adapter on `state`.
Result write_padded(Formatter& f, PadAdapterState& state, const void* value, FmtFn debug, str after) {
    // `nested` writes into `pad`, so both last only for this call, while `state` belongs to the
    // caller and keeps the line position afterwards.
    PadAdapter pad(f.output(), state);
    Formatter nested = f.with_output(pad);
    if (debug(value, nested).is_err()) return err();
    return pad.write_str(after);
}

}  // namespace

Result PadAdapter::write_str(str text) {
    const char* p = text.data();
    usize left = text.len();
    while (left > 0) {
        // Indents only once more text follows. Writing "a\nb" at a line start sends four spaces,
        // "a\n", four spaces, "b"; a text that ends in a line break adds no spaces after it.
        if (state_->on_newline && out_->write_str("    ").is_err()) return err();
        const void* nl = __builtin_memchr(p, '\n', left);
        usize piece;
        if (nl != nullptr) {
            // The added one keeps the line break in the piece, so `left` shrinks on every pass.
            piece = static_cast<usize>(static_cast<const char*>(nl) - p) + 1;
            state_->on_newline = true;
        } else {
            piece = left;
            state_->on_newline = false;
        }
        if (out_->write_str(str::from_utf8_unchecked(p, piece)).is_err()) return err();
        p += piece;
        left -= piece;
    }
    return ok();
}

// DebugStruct

DebugStruct::DebugStruct(Formatter& f, str name) : fmt_(&f), result_(f.write_str(name)), has_fields_(false) {}

DebugStruct& DebugStruct::field_erased(str name, const void* value, FmtFn debug) {
    if (result_.is_ok()) {
        // The lambda lets each early return end up in `result_`, where it stops the later calls
        // from writing.
        result_ = [&]() -> Result {
            if (fmt_->alternate()) {
                if (!has_fields_ && fmt_->write_str(" {\n").is_err()) return err();
                // A fresh state is right for each field, because " {\n" or the previous ",\n" has
                // just ended a line.
                PadAdapterState state;
                PadAdapter pad(fmt_->output(), state);
                if (pad.write_str(name).is_err() || pad.write_str(": ").is_err()) return err();
                Formatter nested = fmt_->with_output(pad);
                if (debug(value, nested).is_err()) return err();
                return pad.write_str(",\n");
            }
            if (write_joined(fmt_->output(), has_fields_ ? str(", ") : str(" { "), name, str(": ")).is_err())
                return err();
            // The field gets this same formatter, so its settings reach the nested value too.
            return debug(value, *fmt_);
        }();
    }
    has_fields_ = true;
    return *this;
}

Result DebugStruct::finish() {
    // Without fields no brace was opened, so the text stays the bare name. In pretty mode the last
    // field has already ended its line, hence no space before the brace.
    if (has_fields_ && result_.is_ok()) result_ = fmt_->write_str(fmt_->alternate() ? str("}") : str(" }"));
    return result_;
}

Result DebugStruct::finish_non_exhaustive() {
    if (result_.is_ok()) {
        result_ = [&]() -> Result {
            if (fmt_->alternate()) {
                if (!has_fields_ && fmt_->write_str(" {\n").is_err()) return err();
                PadAdapterState state;
                PadAdapter pad(fmt_->output(), state);
                if (pad.write_str("..\n").is_err()) return err();
                // Goes to the formatter and not to `pad`, so that the brace stands at the outer
                // indentation.
                return fmt_->write_str("}");
            }
            return fmt_->write_str(has_fields_ ? str(", .. }") : str(" { .. }"));
        }();
    }
    return result_;
}

// DebugTuple

DebugTuple::DebugTuple(Formatter& f, str name)
    : fmt_(&f), result_(f.write_str(name)), fields_(0), empty_name_(name.is_empty()) {}

DebugTuple& DebugTuple::field_erased(const void* value, FmtFn debug) {
    if (result_.is_ok()) {
        result_ = [&]() -> Result {
            if (fmt_->alternate()) {
                if (fields_ == 0 && fmt_->write_str("(\n").is_err()) return err();
                PadAdapterState state;
                return write_padded(*fmt_, state, value, debug, ",\n");
            }
            if (fmt_->write_str(fields_ == 0 ? str("(") : str(", ")).is_err()) return err();
            return debug(value, *fmt_);
        }();
    }
    // A count and not a flag, because `finish` must tell one field from several.
    ++fields_;
    return *this;
}

Result DebugTuple::finish() {
    if (fields_ > 0 && result_.is_ok()) {
        // A one-element unnamed tuple keeps its trailing comma: `(1,)`.
        if (fields_ == 1 && empty_name_ && !fmt_->alternate() && fmt_->write_str(",").is_err()) {
            result_ = err();
            return result_;
        }
        result_ = fmt_->write_str(")");
    }
    return result_;
}

// Lists and sets

void DebugInner::entry(const void* value, FmtFn debug) {
    if (result_.is_ok()) {
        result_ = [&]() -> Result {
            if (fmt_->alternate()) {
                // The line break after the opening bracket waits for the first entry, so an empty
                // list stays `[]` in pretty mode.
                if (!has_fields_ && fmt_->write_str("\n").is_err()) return err();
                PadAdapterState state;
                return write_padded(*fmt_, state, value, debug, ",\n");
            }
            if (has_fields_ && fmt_->write_str(", ").is_err()) return err();
            return debug(value, *fmt_);
        }();
    }
    has_fields_ = true;
}

Result DebugInner::finish_with(str close) {
    // Closes without looking at `has_fields_`, since the opening bracket was written at
    // construction.
    if (result_.is_ok()) result_ = fmt_->write_str(close);
    return result_;
}

// Maps

DebugMap::DebugMap(Formatter& f)
    : fmt_(&f), result_(f.write_str("{")), has_fields_(false), has_key_(false), state_() {}

DebugMap& DebugMap::key_erased(const void* key, FmtFn debug) {
    // The order of calls is checked only while `result_` is ok. A key whose write failed leaves
    // `has_key_` set and the skipped value does not clear it, so an unconditional check would
    // panic on the next key.
    if (result_.is_ok()) {
        if (has_key_) panicking::panic("attempted to begin a new map entry without completing the previous one");
        result_ = [&]() -> Result {
            if (fmt_->alternate()) {
                if (!has_fields_ && fmt_->write_str("\n").is_err()) return err();
                // The key starts a line and is indented; writing ": " then leaves `on_newline`
                // false, so the value follows on the same line.
                state_ = PadAdapterState{};
                return write_padded(*fmt_, state_, key, debug, ": ");
            }
            if (has_fields_ && fmt_->write_str(", ").is_err()) return err();
            if (debug(key, *fmt_).is_err()) return err();
            return fmt_->write_str(": ");
        }();
        has_key_ = true;
    }
    return *this;
}

DebugMap& DebugMap::value_erased(const void* value, FmtFn debug) {
    if (result_.is_ok()) {
        if (!has_key_) panicking::panic("attempted to format a map value before its key");
        result_ = [&]() -> Result {
            // The value continues the key's line: same adapter state.
            if (fmt_->alternate()) return write_padded(*fmt_, state_, value, debug, ",\n");
            return debug(value, *fmt_);
        }();
        has_key_ = false;
    }
    // Set by the value and not by the key, so the next key sees it only after a whole entry and
    // then writes the ", " separator.
    has_fields_ = true;
    return *this;
}

Result DebugMap::finish() {
    if (result_.is_ok()) {
        if (has_key_) panicking::panic("attempted to finish a map with a partial entry");
        result_ = fmt_->write_str("}");
    }
    return result_;
}

}  // namespace quon::fmt
