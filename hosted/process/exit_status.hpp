// How a child ended, what a program's main may return, and a finished
// child's collected output.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/fmt.hpp"
#include "base/option/option_debug.hpp"
#include "base/option/option.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/sys/unix/process/process_common.hpp"

namespace quon::process {

// The raw wait status: exited with a code (bit 7, the core-dump flag, does
// not count against success) or ended by a signal.
class ExitStatus {
public:
    explicit ExitStatus(sys::unix::process::ExitStatus inner) : inner_(inner) {}
    static ExitStatus from_raw(i32 raw) { return ExitStatus(sys::unix::process::ExitStatus(raw)); }

    bool success() const { return inner_.success(); }
    Option<i32> code() const { return inner_.code(); }
    Option<i32> signal() const { return inner_.signal(); }
    const sys::unix::process::ExitStatus& as_inner() const { return inner_; }

    friend bool operator==(ExitStatus a, ExitStatus b) { return a.inner_ == b.inner_; }

private:
    sys::unix::process::ExitStatus inner_;
};

class ExitCode {
public:
    static const ExitCode SUCCESS;
    static const ExitCode FAILURE;
    constexpr explicit ExitCode(i32 code) : code_(code) {}
    constexpr i32 code() const { return code_; }

private:
    i32 code_;
};
inline constexpr ExitCode ExitCode::SUCCESS{0};
inline constexpr ExitCode ExitCode::FAILURE{1};

struct Output {
    ExitStatus status;
    Vec<u8> stdout;
    Vec<u8> stderr;
};

}  // namespace quon::process

namespace quon::fmt {

// exit code: 3 / signal: 9
template <>
struct Impl<process::ExitStatus, Display> {
    static Result fmt(const process::ExitStatus& s, Formatter& f);
};
// ExitStatus(ExitStatus(768))
template <>
struct Impl<process::ExitStatus, Debug> {
    static Result fmt(const process::ExitStatus& s, Formatter& f) {
        return f.debug_tuple("ExitStatus").field(s.as_inner()).finish();
    }
};
template <>
struct Impl<process::ExitCode, Debug> {
    static Result fmt(const process::ExitCode& c, Formatter& f) {
        const i32 code = c.code();
        return f.debug_tuple("ExitCode").field(code).finish();
    }
};
// Output { status: ..., stdout: "text" or [bytes], stderr: ... }
template <>
struct Impl<process::Output, Debug> {
    static Result fmt(const process::Output& o, Formatter& f);
};

}  // namespace quon::fmt
