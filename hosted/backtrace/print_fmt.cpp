/*
 * Writes the symbols of a stack frame as text: a name line for each, then an "at path:line:column"
 * line when file and line are both known. A resolved symbol is unpacked by symbol() and passed to
 * print_raw_with_column, which writes the name and leaves the location to print_fileline. The path
 * goes through the callback held by the shared BacktraceFmt, whose formatter and frame number are
 * used throughout. A failed write stops the output and is returned as an error.
 */
#include "hosted/backtrace/print_fmt.hpp"

#include "base/fmt/basic_impls.hpp"
#include "base/str/lossy.hpp"
#include "base/str/validation.hpp"

namespace quon::backtrace {

namespace {

fmt::Result write_lossy(fmt::Formatter& f, Slice<const u8> bytes) {
    // Each chunk is a valid run followed by a possibly empty broken one, so the bytes 61 FF 62
    // come out as a, U+FFFD, b.
    for (const text::Utf8LossyChunk& chunk : text::Utf8LossyChunksIter(bytes)) {
        if (f.write_str(chunk.valid).is_err()) return fmt::err();
        if (chunk.broken.len() != 0 && f.write_char(U'\uFFFD').is_err()) return fmt::err();
    }
    return fmt::ok();
}

}  // namespace

fmt::Result output_filename(fmt::Formatter& f, const BytesOrWideString& file, PrintFmt format,
                            const Option<path::Path>& cwd) {
    if (file.kind == BytesOrWideString::Kind::Wide) return f.write_str("<unknown>");
    const Slice<const u8> bytes = file.bytes;
    // With cwd /work, /work/src/a.cpp becomes ./src/a.cpp. A path outside cwd, or a remainder that
    // to_str() refuses, falls through to the unshortened lossy form.
    if (format == PrintFmt::Short && bytes.len() != 0 && bytes[0] == '/' && cwd.is_some()) {
        const path::Path p(ffi::OsStr::from_bytes(bytes));
        Result<path::Path, path::StripPrefixError> rest = p.strip_prefix(cwd.value());
        if (rest.is_ok()) {
            Option<str> text = rest.value().to_str();
            if (text.is_some()) {
                if (f.write_str("./").is_err()) return fmt::err();
                return f.write_str(text.value());
            }
        }
    }
    return write_lossy(f, bytes);
}

// The unchecked conversion relies on demangled text being valid UTF-8; raw symbol bytes take the
// lossy path instead.
fmt::Result write_symbol_name(fmt::Formatter& f, const symbolize::SymbolName& name, bool without_hash) {
    if (name.demangled.is_some()) {
        const Slice<const u8> t = name.demangled_text(without_hash);
        return f.write_str(str::from_utf8_unchecked(t.data(), t.len()));
    }
    return write_lossy(f, name.bytes);
}

Option<str> symbol_name_text(const symbolize::SymbolName& name) {
    if (name.demangled.is_some()) {
        const Slice<const u8> t = name.demangled.value().as_slice();
        return Some(str::from_utf8_unchecked(t.data(), t.len()));
    }
    Result<str, text::Utf8Error> t = text::from_utf8(name.bytes);
    if (t.is_err()) return None;
    return Some(t.value());
}

fmt::Result BacktraceFrameFmt::symbol(const Frame& frame, const symbolize::Symbol& symbol) {
    Option<BytesOrWideString> file = None;
    if (symbol.filename.is_some()) file = Some(BytesOrWideString::from_bytes(symbol.filename.value()));
    return print_raw_with_column(frame.ip(), symbol.symbol_name(), file, symbol.lineno, symbol.colno);
}

fmt::Result BacktraceFrameFmt::print_raw_with_column(usize ip, const Option<symbolize::SymbolName>& name,
                                                     const Option<BytesOrWideString>& file, Option<u32> line,
                                                     Option<u32> column) {
    fmt::Formatter& f = fmt_.fmt_;
    const bool full = fmt_.format_ == PrintFmt::Full;
    // Returning here leaves symbol_index_ unchanged, so a skipped call does not use up the
    // numbered line.
    if (!full && ip == 0) return fmt::ok();
    if (symbol_index_ == 0) {
        if (f.write_fmt(fmt::format_args<"{:>4}: ">(fmt_.frame_index_)).is_err()) return fmt::err();
        if (full && f.write_fmt(fmt::format_args<"{:>#18x} - ">(ip)).is_err()) return fmt::err();
    } else {
        // Later symbols of a frame line up under the first: 6 columns replace the four-digit
        // number and ": ", and the full style adds 21 for the 18-column address and " - ".
        if (f.write_str("      ").is_err()) return fmt::err();
        if (full && f.write_str("                     ").is_err()) return fmt::err();
    }
    if (name.is_some()) {
        // The short style asks for the name without its hash; the full style keeps it.
        if (write_symbol_name(f, name.value(), !full).is_err()) return fmt::err();
    } else if (f.write_str("<unknown>").is_err()) {
        return fmt::err();
    }
    if (f.write_str("\n").is_err()) return fmt::err();
    if (file.is_some() && line.is_some()) {
        if (print_fileline(file.value(), line.value(), column).is_err()) return fmt::err();
    }
    symbol_index_ += 1;
    return fmt::ok();
}

fmt::Result BacktraceFrameFmt::print_fileline(const BytesOrWideString& file, u32 line, Option<u32> column) {
    fmt::Formatter& f = fmt_.fmt_;
    if (fmt_.format_ == PrintFmt::Full && f.write_str("                  ").is_err()) return fmt::err();
    if (f.write_str("             at ").is_err()) return fmt::err();
    if (fmt_.print_path_(fmt_.path_context_, f, file).is_err()) return fmt::err();
    if (f.write_fmt(fmt::format_args<":{}">(line)).is_err()) return fmt::err();
    if (column.is_some() && f.write_fmt(fmt::format_args<":{}">(column.value())).is_err()) return fmt::err();
    return f.write_str("\n");
}

}  // namespace quon::backtrace
