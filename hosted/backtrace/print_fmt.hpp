// The text layout of a backtrace: `BacktraceFmt` numbers the frames,
// `BacktraceFrameFmt` writes one frame's symbols, `output_filename` writes a
// source path.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/fmt.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "hosted/backtrace/frame.hpp"
#include "hosted/path/path.hpp"
#include "hosted/symbolize/demangle.hpp"
#include "hosted/symbolize/resolve.hpp"
#include "hosted/sys_common/backtrace.hpp"

namespace quon::backtrace {

using sys_common::backtrace::PrintFmt;

// The printed width of an address: "0x" and 16 hexadecimal digits.
inline constexpr usize HEX_WIDTH = 2 + 2 * sizeof(usize);

// A file name as the debugging information gives it.
struct BytesOrWideString {
    enum class Kind : u8 { Bytes, Wide };
    Kind kind;
    Slice<const u8> bytes;
    Slice<const u16> wide;

    static BytesOrWideString from_bytes(Slice<const u8> b) { return {Kind::Bytes, b, {}}; }
    static BytesOrWideString from_wide(Slice<const u16> w) { return {Kind::Wide, {}, w}; }
};

// Writes a file name; `context` is what the printer was given with it.
using PrintPath = fmt::Result (*)(const void* context, fmt::Formatter& f, const BytesOrWideString& file);

// Writes `file`: "<unknown>" for wide names; in the short style, a name
// under `cwd` as "./" and the rest; otherwise the name, lossily decoded.
fmt::Result output_filename(fmt::Formatter& f, const BytesOrWideString& file, PrintFmt format,
                            const Option<path::Path>& cwd);

class BacktraceFrameFmt;

class BacktraceFmt {
public:
    BacktraceFmt(fmt::Formatter& f, PrintFmt format, PrintPath print_path, const void* path_context)
        : fmt_(f), format_(format), print_path_(print_path), path_context_(path_context) {}

    // The printer for the next frame; its end advances the frame number.
    [[nodiscard]] BacktraceFrameFmt frame();
    fmt::Formatter& formatter() { return fmt_; }
    [[nodiscard]] PrintFmt format() const { return format_; }

private:
    friend class BacktraceFrameFmt;
    fmt::Formatter& fmt_;
    PrintFmt format_;
    PrintPath print_path_;
    const void* path_context_;
    u64 frame_index_ = 0;
};

class BacktraceFrameFmt {
public:
    explicit BacktraceFrameFmt(BacktraceFmt& fmt) : fmt_(fmt) {}
    BacktraceFrameFmt(const BacktraceFrameFmt&) = delete;
    BacktraceFrameFmt& operator=(const BacktraceFrameFmt&) = delete;
    ~BacktraceFrameFmt() { fmt_.frame_index_ += 1; }

    // One symbol of `frame`.
    fmt::Result symbol(const Frame& frame, const symbolize::Symbol& symbol);
    fmt::Result print_raw(usize ip, const Option<symbolize::SymbolName>& name,
                          const Option<BytesOrWideString>& file, Option<u32> line) {
        return print_raw_with_column(ip, name, file, line, None);
    }
    fmt::Result print_raw_with_column(usize ip, const Option<symbolize::SymbolName>& name,
                                      const Option<BytesOrWideString>& file, Option<u32> line, Option<u32> column);

private:
    fmt::Result print_fileline(const BytesOrWideString& file, u32 line, Option<u32> column);
    BacktraceFmt& fmt_;
    usize symbol_index_ = 0;
};

inline BacktraceFrameFmt BacktraceFmt::frame() { return BacktraceFrameFmt(*this); }

// Writes a symbol's name: the demangled form when there is one, else the
// bytes as text, each broken sequence (an incomplete one at the end too) as
// U+FFFD.
fmt::Result write_symbol_name(fmt::Formatter& f, const symbolize::SymbolName& name, bool without_hash);

// The text a marker check looks at: the demangled form, else the bytes when
// they are valid UTF-8; none otherwise.
[[nodiscard]] Option<str> symbol_name_text(const symbolize::SymbolName& name);

}  // namespace quon::backtrace
