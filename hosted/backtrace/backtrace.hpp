// `Backtrace`: a captured stack, resolved to names, files and lines the
// first time it is shown.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/fmt.hpp"
#include "base/option/option.hpp"
#include "heap/boxed/box.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/backtrace/frame.hpp"
#include "hosted/sync/mutex.hpp"

namespace quon::backtrace {

enum class BacktraceStatus : u8 { Unsupported = 0, Disabled = 1, Captured = 2 };

// An owned file name.
struct BytesOrWide {
    enum class Kind : u8 { Bytes, Wide };
    Kind kind;
    Vec<u8> bytes;
    Vec<u16> wide;

    BytesOrWide(Kind k, Vec<u8> b, Vec<u16> w)
        : kind(k), bytes(static_cast<Vec<u8>&&>(b)), wide(static_cast<Vec<u16>&&>(w)) {}
    BytesOrWide(BytesOrWide&&) noexcept = default;
    BytesOrWide& operator=(BytesOrWide&&) noexcept = default;
};

struct BacktraceSymbol {
    Option<Vec<u8>> name;
    Option<BytesOrWide> filename;
    Option<u32> lineno;
    Option<u32> colno;

    BacktraceSymbol(Option<Vec<u8>> n, Option<BytesOrWide> f, Option<u32> l, Option<u32> c)
        : name(static_cast<Option<Vec<u8>>&&>(n)), filename(static_cast<Option<BytesOrWide>&&>(f)), lineno(l), colno(c) {}
    BacktraceSymbol(BacktraceSymbol&&) noexcept = default;
    BacktraceSymbol& operator=(BacktraceSymbol&&) noexcept = default;
};

struct BacktraceFrame {
    Frame frame;
    Vec<BacktraceSymbol> symbols;
};

struct Capture {
    usize actual_start;  // the first frame the short form shows
    Vec<BacktraceFrame> frames;
    bool resolved;

    // Fills every frame's symbols, once.
    void resolve();
};

class Backtrace {
public:
    // A backtrace when `QUON_LIB_BACKTRACE` (or else `QUON_BACKTRACE`) is
    // set to anything but "0", read once per process; else a disabled one.
    [[nodiscard, gnu::noinline]] static Backtrace capture();
    // A backtrace whatever the environment says.
    [[nodiscard, gnu::noinline]] static Backtrace force_capture();
    // A disabled backtrace, without any system call.
    [[nodiscard]] static Backtrace disabled() { return Backtrace(BacktraceStatus::Disabled); }

    [[nodiscard]] BacktraceStatus status() const { return status_; }

    // The frames (resolved) with the first shown one, for the formatters.
    // Null unless captured.
    [[nodiscard]] const sync::Mutex<Capture>* capture_cell() const { return inner_.get(); }

    Backtrace(Backtrace&&) noexcept = default;
    Backtrace& operator=(Backtrace&&) noexcept = default;

private:
    explicit Backtrace(BacktraceStatus status) : status_(status), inner_(Box<sync::Mutex<Capture>>::from_raw(nullptr)) {}
    Backtrace(BacktraceStatus status, Box<sync::Mutex<Capture>> inner)
        : status_(status), inner_(static_cast<Box<sync::Mutex<Capture>>&&>(inner)) {}
    [[nodiscard]] static Backtrace create(usize entry);

    BacktraceStatus status_;
    Box<sync::Mutex<Capture>> inner_;
};

}  // namespace quon::backtrace

namespace quon::fmt {
template <>
struct Impl<backtrace::Backtrace, Display> {
    static Result fmt(const backtrace::Backtrace& b, Formatter& f);
};
template <>
struct Impl<backtrace::Backtrace, Debug> {
    static Result fmt(const backtrace::Backtrace& b, Formatter& f);
};
template <>
struct Impl<backtrace::BacktraceStatus, Debug> {
    static Result fmt(backtrace::BacktraceStatus s, Formatter& f);
};
template <>
struct Impl<backtrace::BacktraceSymbol, Debug> {
    static Result fmt(const backtrace::BacktraceSymbol& s, Formatter& f);
};
template <>
struct Impl<backtrace::BytesOrWide, Debug> {
    static Result fmt(const backtrace::BytesOrWide& b, Formatter& f);
};
}  // namespace quon::fmt
