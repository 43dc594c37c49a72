/*
 * Writes the calling thread's backtrace by walking the stack, resolving frames to symbols and
 * formatting them through one shared `BacktraceFmt`. The walk hands frames to `FramePrinter`,
 * which passes each one it accepts to a fresh `SymbolPrinter`. Both work on the same `start` flag
 * and `res` result, so a marker met in one frame switches printing on for those after it, and a
 * failed write ends the walk. `print` takes the lock; `print_locked` relies on its caller for it.
 */
#include "hosted/sys_common/backtrace_print.hpp"

#include "hosted/backtrace/frame.hpp"
#include "hosted/backtrace/print_fmt.hpp"
#include "hosted/env/dirs.hpp"
#include "hosted/symbolize/resolve.hpp"

namespace quon::sys_common::backtrace {

namespace {

using quon::backtrace::BacktraceFmt;
using quon::backtrace::BacktraceFrameFmt;
using quon::backtrace::BytesOrWideString;
using quon::backtrace::Frame;

struct DisplayBacktrace {
    PrintFmt format;
};

struct PathContext {
    PrintFmt format;
    Option<path::Path> cwd;
};

// `context` must point to the `PathContext` that `_print_fmt` registers beside this callback; the
// cast cannot check that.
fmt::Result print_path(const void* context, fmt::Formatter& f, const BytesOrWideString& file) {
    const PathContext& c = *static_cast<const PathContext*>(context);
    return quon::backtrace::output_filename(f, file, c.format, c.cwd);
}

bool contains(str haystack, str needle) {
    if (needle.len() > haystack.len()) return false;
    // With 10 bytes of haystack and 4 of needle, the starts tried are 0 to 6.
    for (usize i = 0; i + needle.len() <= haystack.len(); ++i) {
        bool match = true;
        for (usize j = 0; j < needle.len() && match; ++j) match = haystack.bytes()[i + j] == needle.bytes()[j];
        if (match) return true;
    }
    return false;
}

// One frame: its symbols, with the markers deciding where printing starts
// and stops.
class SymbolPrinter final : public symbolize::SymbolSink {
public:
    SymbolPrinter(BacktraceFmt& out, const Frame& frame, PrintFmt format, bool& start, fmt::Result& res)
        : out_(out), frame_(frame), format_(format), start_(start), res_(res) {}

    void symbol(const symbolize::Symbol& s) override {
        // Set before the marker test, so that a marker frame is not taken for an unresolved one
        // and printed raw.
        hit = true;
        // The walk goes from the innermost call outwards, so the end marker comes up first and
        // opens the printed range, and the begin marker closes it. Names are searched for the
        // marker, as they may carry a namespace and template arguments. The full style skips the
        // test and prints markers like other frames.
        if (format_ == PrintFmt::Short) {
            Option<symbolize::SymbolName> name = s.symbol_name();
            if (name.is_some()) {
                Option<str> text = quon::backtrace::symbol_name_text(name.value());
                if (text.is_some() && contains(text.value(), "__quon_begin_short_backtrace")) {
                    stop = true;
                    return;
                }
                if (text.is_some() && contains(text.value(), "__quon_end_short_backtrace")) {
                    start_ = true;
                    return;
                }
            }
        }
        // Every symbol, an inlined one too, is a numbered frame of its own.
        if (start_ && res_.is_ok()) res_ = out_.frame().symbol(frame_, s);
    }

    bool hit = false;
    bool stop = false;

private:
    BacktraceFmt& out_;
    const Frame& frame_;
    PrintFmt format_;
    bool& start_;
    fmt::Result& res_;
};

class FramePrinter final : public quon::backtrace::FrameVisitor {
public:
    FramePrinter(BacktraceFmt& bt, PrintFmt format) : start(format != PrintFmt::Short), bt_(bt), format_(format) {}

    bool visit(const Frame& frame) override {
        // `idx_` counts the frames finished so far: values 0 to 100 pass, which makes 101 visits,
        // hidden frames included.
        if (format_ == PrintFmt::Short && idx_ > 100) return false;
        SymbolPrinter symbols(bt_, frame, format_, start, res);
        symbolize::resolve(frame.ip(), symbols);
        if (symbols.stop) return false;
        // A frame without symbols still gets a line, showing its bare address.
        if (!symbols.hit && start && res.is_ok()) res = bt_.frame().print_raw(frame.ip(), None, None, None);
        idx_ += 1;
        return res.is_ok();
    }

    bool start;
    fmt::Result res = fmt::ok();

private:
    BacktraceFmt& bt_;
    PrintFmt format_;
    usize idx_ = 0;
};

}  // namespace

fmt::Result _print_fmt(fmt::Formatter& f, PrintFmt format) {
    io::Result<path::PathBuf> cwd = env::current_dir();
    PathContext context{format, None};
    // The context borrows the path from `cwd`, which must therefore outlive the walk. Without a
    // current directory it stays `None`.
    if (cwd.is_ok()) context.cwd = Some(cwd.value().as_path());
    BacktraceFmt bt(f, format, &print_path, &context);
    if (f.write_str("stack backtrace:\n").is_err()) return fmt::err();
    FramePrinter printer(bt, format);
    // This walk takes no lock itself, hence the need to hold the backtrace lock here.
    quon::backtrace::trace_unsynchronized(printer);
    if (printer.res.is_err()) return printer.res;
    if (format == PrintFmt::Short)
        return f.write_str(
            "note: Some details are omitted, run with `QUON_BACKTRACE=full` for a verbose backtrace.\n");
    return fmt::ok();
}

}  // namespace quon::sys_common::backtrace

namespace quon::fmt {
// Has to stand before `print_locked`, whose formatting call would otherwise use the template
// without this specialisation.
template <>
struct Impl<sys_common::backtrace::DisplayBacktrace, Display> {
    static Result fmt(const sys_common::backtrace::DisplayBacktrace& d, Formatter& f) {
        return sys_common::backtrace::_print_fmt(f, d.format);
    }
};
}  // namespace quon::fmt

namespace quon::sys_common::backtrace {

io::Result<Unit> print_locked(io::Write& out, PrintFmt format) {
    const DisplayBacktrace d{format};
    return out.write_fmt(fmt::format_args<"{}">(d));
}

io::Result<Unit> print(io::Write& out, PrintFmt format) {
    const LockGuard guard = lock();
    return print_locked(out, format);
}

}  // namespace quon::sys_common::backtrace
