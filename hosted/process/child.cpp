/*
 * Ties a started process to its piped streams, collects its exit status and formats statuses and
 * captured output. The constructor takes ownership of the pipe ends that exist, and the waiting
 * methods then work on those and on the process handle. Collecting output closes stdin, drains the
 * output pipes and only then waits. Errors from waiting are returned to the caller, while a failed
 * read of an output pipe panics.
 */
#include "hosted/process/child.hpp"

#include "base/fmt/builders.hpp"
#include "base/panicking/entry.hpp"
#include "base/str/validation.hpp"

namespace quon::process {

// A stream stays none when no pipe was made for it, and later methods test for that.
Child::Child(sys::unix::process::Process handle, sys::unix::process::StdioPipes&& pipes)
    : stdin(None), stdout(None), stderr(None), handle_(handle) {
    if (pipes.stdin.is_some()) stdin = Some(ChildStdin(static_cast<sys::unix::AnonPipe&&>(pipes.stdin.value())));
    if (pipes.stdout.is_some()) stdout = Some(ChildStdout(static_cast<sys::unix::AnonPipe&&>(pipes.stdout.value())));
    if (pipes.stderr.is_some()) stderr = Some(ChildStderr(static_cast<sys::unix::AnonPipe&&>(pipes.stderr.value())));
}

io::Result<ExitStatus> Child::wait() {
    stdin = None;
    io::Result<sys::unix::process::ExitStatus> r = handle_.wait();
    if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
    return Ok(ExitStatus(r.value()));
}

// Unlike wait, this leaves stdin open, since the child may still be running and reading. An Ok
// holding none means there is no status yet.
io::Result<Option<ExitStatus>> Child::try_wait() {
    io::Result<Option<sys::unix::process::ExitStatus>> r = handle_.try_wait();
    if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
    if (r.value().is_none()) return Ok(Option<ExitStatus>(None));
    return Ok(Some(ExitStatus(r.value().value())));
}

namespace {

[[noreturn, gnu::cold]] void read_failed(const io::Error& e) {
    panicking::unwrap_failed("called `Result::unwrap()` on an `Err` value", &e, &fmt::erased<io::Error, fmt::Debug>);
}

void read_one(sys::unix::AnonPipe&& pipe, Vec<u8>& out) {
    // Takes the pipe over for the length of this call, so the read end is released on return.
    const sys::unix::AnonPipe held = static_cast<sys::unix::AnonPipe&&>(pipe);
    io::Result<usize> r = held.read_to_end(out);
    if (r.is_err()) read_failed(r.error());
}

}  // namespace

io::Result<Output> Child::wait_with_output() && {
    // Must come before the reads: a child that reads stdin to its end would otherwise never
    // finish, and its output would never end.
    stdin = None;
    Vec<u8> out;
    Vec<u8> err;
    // With both piped they are read together. Reading one to its end first could hang, with the
    // child blocked on the other pipe once that is full.
    if (stdout.is_some() && stderr.is_some()) {
        io::Result<Unit> r = sys::unix::read2(static_cast<ChildStdout&&>(stdout.value()).into_inner(), out,
                                              static_cast<ChildStderr&&>(stderr.value()).into_inner(), err);
        if (r.is_err()) read_failed(r.error());
    } else if (stdout.is_some()) {
        read_one(static_cast<ChildStdout&&>(stdout.value()).into_inner(), out);
    } else if (stderr.is_some()) {
        read_one(static_cast<ChildStderr&&>(stderr.value()).into_inner(), err);
    }
    stdout = None;
    stderr = None;
    // Waits only after draining, because a child blocked on a full pipe cannot exit.
    io::Result<ExitStatus> status = wait();
    if (status.is_err()) return Err(static_cast<io::Error&&>(status.error()));
    return Ok(Output{status.value(), static_cast<Vec<u8>&&>(out), static_cast<Vec<u8>&&>(err)});
}

}  // namespace quon::process

namespace quon::fmt {

Result Impl<process::ExitStatus, Display>::fmt(const process::ExitStatus& s, Formatter& f) {
    const Option<i32> code = s.code();
    if (code.is_some()) return f.write_fmt(format_args<"exit code: {}">(code.value()));
    // The low seven bits of a Unix wait status hold the signal number; the mask drops the core
    // dump bit, so 139 gives 11.
    const i32 signal = s.as_inner().raw() & 0x7f;
    return f.write_fmt(format_args<"signal: {}">(signal));
}

namespace {
// A byte field of `Output`: text when it is UTF-8, else the byte values.
struct Bytes {
    // Borrowed from the Output being printed, which must outlive this wrapper.
    const Vec<u8>* bytes;
};
}  // namespace

template <>
struct Impl<Bytes, Debug> {
    static Result fmt(const Bytes& b, Formatter& f) {
        quon::Result<str, text::Utf8Error> s = text::from_utf8(b.bytes->as_slice());
        if (s.is_ok()) return Impl<str, Debug>::fmt(s.value(), f);
        // A single invalid byte switches the whole field to numbers.
        return Impl<Vec<u8>, Debug>::fmt(*b.bytes, f);
    }
};

Result Impl<process::Output, Debug>::fmt(const process::Output& o, Formatter& f) {
    const Bytes out{&o.stdout};
    const Bytes err{&o.stderr};
    return f.debug_struct("Output").field("status", o.status).field("stdout", out).field("stderr", err).finish();
}

}  // namespace quon::fmt
