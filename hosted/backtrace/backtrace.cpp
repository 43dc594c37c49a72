/*
 * Walks the stack into owned frames, and puts off the costly symbol lookup until a backtrace is
 * first formatted. Both capturing functions pass their own address to `create`, whose collector
 * uses it to find where the caller's frames begin. The formatters lock the capture, resolve it and
 * then print from that position. The walk and the lookup each run under the shared backtrace lock;
 * a formatter takes the capture's mutex first and that lock second.
 */
#include "hosted/backtrace/backtrace.hpp"

#include <atomic>

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/slice/slice_debug.hpp"
#include "hosted/backtrace/print_fmt.hpp"
#include "hosted/env/dirs.hpp"
#include "hosted/env/vars.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/symbolize/resolve.hpp"
#include "hosted/sys_common/backtrace.hpp"

namespace quon::backtrace {

namespace {

// The frames a capture makes room for before walking.
constexpr usize CAPTURE_CAPACITY = 64;

// 0 = not read yet, 1 = disabled, 2 = enabled.
constinit std::atomic<usize> ENABLED{0};

// Set (not "0") to valid Unicode: Some(enabled); else none.
Option<bool> setting(const char* name) {
    // A value that is not valid Unicode counts as unset, so `capture` goes on to its next
    // variable.
    Option<ffi::OsString> value = env::var_os(ffi::OsStr(str::from_c_str(name)));
    if (value.is_none()) return None;
    Option<str> text = value.value().as_os_str().to_str();
    if (text.is_none()) return None;
    return Some(!(text.value() == "0"));
}

// Gathers the walk's frames and notes where the capturing function ends.
class Collector final : public FrameVisitor {
public:
    explicit Collector(usize entry) : entry_(entry) {}
    bool visit(const Frame& frame) override {
        // The visited frame may read from the unwinder's live context, which is gone after the
        // walk; the clone holds plain values.
        const Frame cloned = frame.clone();
        frames.push(BacktraceFrame{cloned, Vec<BacktraceSymbol>()});
        // The length is taken after the push, so it is the index of the frame after the match: if
        // the capturing function is frame 2, the start becomes 3, its caller. Only the first match
        // counts, so a recursive use further out does not move it.
        if (actual_start.is_none() && cloned.symbol_address() == entry_) actual_start = Some(frames.len());
        return true;
    }
    Vec<BacktraceFrame> frames;
    Option<usize> actual_start = None;

private:
    usize entry_;
};

// Turns each reported symbol into an owned entry of one frame's list. A frame can end up with no
// entry, or with several if the resolver reports more than one symbol for its address.
class SymbolCopier final : public symbolize::SymbolSink {
public:
    explicit SymbolCopier(Vec<BacktraceSymbol>& out) : out_(out) {}
    void symbol(const symbolize::Symbol& s) override {
        BacktraceSymbol b{None, None, s.lineno, s.colno};
        if (s.name.is_some()) b.name = Some(Vec<u8>::from_slice(s.name.value()));
        if (s.filename.is_some())
            b.filename = Some(BytesOrWide{BytesOrWide::Kind::Bytes, Vec<u8>::from_slice(s.filename.value()), Vec<u16>()});
        out_.push(static_cast<BacktraceSymbol&&>(b));
    }

private:
    Vec<BacktraceSymbol>& out_;
};

// Passes on the vector that `kind` selects; the other one carries no name.
Option<BytesOrWideString> view(const Option<BytesOrWide>& file) {
    if (file.is_none()) return None;
    const BytesOrWide& f = file.value();
    if (f.kind == BytesOrWide::Kind::Wide) return Some(BytesOrWideString::from_wide(f.wide.as_slice()));
    return Some(BytesOrWideString::from_bytes(f.bytes.as_slice()));
}

Option<symbolize::SymbolName> name_of(const BacktraceSymbol& s) {
    if (s.name.is_none()) return None;
    return Some(symbolize::SymbolName::new_(s.name.value().as_slice()));
}

// What `print_path` needs besides the file. It lives on the stack of the Display formatter, which
// hands its address to the printer as an untyped pointer.
struct PathContext {
    PrintFmt format;
    Option<path::Path> cwd;
};

fmt::Result print_path(const void* context, fmt::Formatter& f, const BytesOrWideString& file) {
    const PathContext& c = *static_cast<const PathContext*>(context);
    return output_filename(f, file, c.format, c.cwd);
}

}  // namespace

// The caller holds the capture's mutex, which guards both the flag and the symbol lists.
void Capture::resolve() {
    if (resolved) return;
    // Set before the lookup starts, so a run that is cut short is not repeated and cannot append
    // the same symbols twice.
    resolved = true;
    const sys_common::backtrace::LockGuard guard = sys_common::backtrace::lock();
    for (BacktraceFrame& frame : frames) {
        SymbolCopier copier(frame.symbols);
        symbolize::resolve(frame.frame.ip(), copier);
    }
}

// Inlined into both capturing functions, so that the walk spends no
// unwinding step on a frame of its own; the capturing function's frame is
// the one `actual_start` keys on.
[[gnu::always_inline]] inline Backtrace Backtrace::create(usize entry) {
    // `entry` must be the start address of the function this is inlined into, since the collector
    // compares it with each frame's symbol address.
    Collector collector(entry);
    // Most stacks fit without growing.
    collector.frames.reserve(CAPTURE_CAPACITY);
    {
        // The scope ends the lock right after the walk, before the capture is boxed.
        const sys_common::backtrace::LockGuard guard = sys_common::backtrace::lock();
        trace_unsynchronized(collector);
    }
    if (collector.frames.len() == 0) return Backtrace(BacktraceStatus::Unsupported);
    // Without a match the short form starts at frame 0, so nothing is hidden.
    const usize start = collector.actual_start.is_some() ? collector.actual_start.value() : 0;
    return Backtrace(BacktraceStatus::Captured, Box<sync::Mutex<Capture>>::make(Capture{
                                                    start, static_cast<Vec<BacktraceFrame>&&>(collector.frames), false}));
}

Backtrace Backtrace::capture() {
    // Relaxed order is enough because the number guards no other data. Threads racing on the first
    // call may each read the environment and store their own result.
    usize enabled = ENABLED.load(std::memory_order_relaxed);
    if (enabled == 0) {
        Option<bool> lib = setting("QUON_LIB_BACKTRACE");
        // The second variable is read only when the first gives no answer. With
        // QUON_LIB_BACKTRACE=0 and QUON_BACKTRACE=1, the first yields Some(false), 1 is stored and
        // capturing stays disabled.
        if (lib.is_none()) lib = setting("QUON_BACKTRACE");
        enabled = lib.is_some() && lib.value() ? 2 : 1;
        ENABLED.store(enabled, std::memory_order_relaxed);
    }
    if (enabled == 1) return disabled();
    return create(reinterpret_cast<usize>(&Backtrace::capture));
}

Backtrace Backtrace::force_capture() { return create(reinterpret_cast<usize>(&Backtrace::force_capture)); }

}  // namespace quon::backtrace

namespace quon::fmt {

using backtrace::Backtrace;
using backtrace::BacktraceStatus;

// The plain form prints short paths from `actual_start` on; the alternate form prints every frame
// with the full format.
Result Impl<Backtrace, Display>::fmt(const Backtrace& b, Formatter& f) {
    switch (b.status()) {
        case BacktraceStatus::Unsupported:
            return f.write_str("unsupported backtrace");
        case BacktraceStatus::Disabled:
            return f.write_str("disabled backtrace");
        case BacktraceStatus::Captured:
            break;
    }
    // Only a captured backtrace has a cell, so the other states must have returned by now. The
    // guard is held until printing ends: other formatters of the same backtrace wait, and find the
    // symbols filled in.
    auto guard = b.capture_cell()->lock().unwrap();
    backtrace::Capture& capture = *guard;
    capture.resolve();
    const bool full = f.alternate();
    const backtrace::PrintFmt format = full ? backtrace::PrintFmt::Full : backtrace::PrintFmt::Short;
    const usize first = full ? 0 : capture.actual_start;
    io::Result<path::PathBuf> cwd = env::current_dir();
    backtrace::PathContext context{format, None};
    // If the current directory cannot be read, paths are printed without one. `cwd` is declared
    // outside the test so that it outlives the path taken from it.
    if (cwd.is_ok()) context.cwd = Some(cwd.value().as_path());
    backtrace::BacktraceFmt out(f, format, &backtrace::print_path, &context);
    for (usize i = first; i < capture.frames.len(); ++i) {
        const backtrace::BacktraceFrame& frame = capture.frames[i];
        backtrace::BacktraceFrameFmt ff = out.frame();
        // A frame with no symbols still gets a line, with its address alone.
        if (frame.symbols.len() == 0) {
            if (ff.print_raw(frame.frame.ip(), None, None, None).is_err()) return err();
            continue;
        }
        // All symbols of a frame go through the same `ff` and share its address.
        for (const backtrace::BacktraceSymbol& s : frame.symbols) {
            if (ff.print_raw_with_column(frame.frame.ip(), backtrace::name_of(s), backtrace::view(s.filename), s.lineno,
                                         s.colno)
                    .is_err())
                return err();
        }
    }
    return ok();
}

// Starts at `actual_start` whether or not the alternate flag is set, and lists symbols rather than
// frames, so a frame that resolved to nothing leaves no trace in the output.
Result Impl<Backtrace, Debug>::fmt(const Backtrace& b, Formatter& f) {
    switch (b.status()) {
        case BacktraceStatus::Unsupported:
            return f.write_str("<unsupported>");
        case BacktraceStatus::Disabled:
            return f.write_str("<disabled>");
        case BacktraceStatus::Captured:
            break;
    }
    auto guard = b.capture_cell()->lock().unwrap();
    backtrace::Capture& capture = *guard;
    capture.resolve();
    if (f.write_str("Backtrace ").is_err()) return err();
    DebugList list = f.debug_list();
    for (usize i = capture.actual_start; i < capture.frames.len(); ++i) {
        const backtrace::BacktraceFrame& frame = capture.frames[i];
        if (frame.frame.ip() == 0) continue;
        for (const backtrace::BacktraceSymbol& s : frame.symbols) list.entry(s);
    }
    return list.finish();
}

Result Impl<BacktraceStatus, Debug>::fmt(BacktraceStatus s, Formatter& f) {
    switch (s) {
        case BacktraceStatus::Unsupported:
            return f.write_str("Unsupported");
        case BacktraceStatus::Disabled:
            return f.write_str("Disabled");
        case BacktraceStatus::Captured:
            break;
    }
    return f.write_str("Captured");
}

Result Impl<backtrace::BacktraceSymbol, Debug>::fmt(const backtrace::BacktraceSymbol& s, Formatter& f) {
    if (f.write_str("{ ").is_err()) return err();
    Option<symbolize::SymbolName> name = backtrace::name_of(s);
    if (name.is_some()) {
        if (f.write_str("fn: \"").is_err() || backtrace::write_symbol_name(f, name.value(), true).is_err() ||
            f.write_str("\"").is_err())
            return err();
    } else if (f.write_str("fn: <unknown>").is_err()) {
        return err();
    }
    if (s.filename.is_some()) {
        io::Result<path::PathBuf> cwd = env::current_dir();
        Option<path::Path> dir = None;
        if (cwd.is_ok()) dir = Some(cwd.value().as_path());
        if (f.write_str(", file: \"").is_err() ||
            backtrace::output_filename(f, backtrace::view(s.filename).value(), backtrace::PrintFmt::Short, dir)
                .is_err() ||
            f.write_str("\"").is_err())
            return err();
    }
    if (s.lineno.is_some() && f.write_fmt(format_args<", line: {}">(s.lineno.value())).is_err()) return err();
    return f.write_str(" }");
}

// Only the vector in use is shown, under the name of its kind.
Result Impl<backtrace::BytesOrWide, Debug>::fmt(const backtrace::BytesOrWide& b, Formatter& f) {
    if (b.kind == backtrace::BytesOrWide::Kind::Wide) return f.debug_tuple("Wide").field(b.wide).finish();
    return f.debug_tuple("Bytes").field(b.bytes).finish();
}

Result Impl<backtrace::BytesOrWideString, Debug>::fmt(const backtrace::BytesOrWideString& s, Formatter& f) {
    if (s.kind == backtrace::BytesOrWideString::Kind::Wide) return f.debug_tuple("Wide").field(s.wide).finish();
    return f.debug_tuple("Bytes").field(s.bytes).finish();
}

}  // namespace quon::fmt
