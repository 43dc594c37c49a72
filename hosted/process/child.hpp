// A started child and its piped streams.
//
// A dropped `Child` is neither waited for nor killed: the process runs on,
// and once it ends it stays a zombie until this process waits for it or
// exits.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/fmt.hpp"
#include "base/option/option_debug.hpp"
#include "base/option/option.hpp"
#include "hosted/io/read.hpp"
#include "hosted/io/write.hpp"
#include "hosted/process/exit_status.hpp"
#include "hosted/sys/unix/pipe.hpp"
#include "hosted/sys/unix/process/process_common.hpp"

namespace quon::process {

// The write end of the child's piped stdin. Flushing does nothing: writes
// are not buffered.
class ChildStdin final : public io::Write {
public:
    explicit ChildStdin(sys::unix::AnonPipe&& pipe) : inner_(static_cast<sys::unix::AnonPipe&&>(pipe)) {}
    ChildStdin(ChildStdin&&) = default;
    ChildStdin& operator=(ChildStdin&&) = default;

    io::Result<usize> write(Slice<const u8> bytes) override { return inner_.write(bytes); }
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) override { return inner_.write_vectored(bufs); }
    bool is_write_vectored() const override { return true; }
    io::Result<Unit> flush() override { return Ok(); }

    i32 as_raw_fd() const { return inner_.fd().raw(); }
    [[nodiscard]] i32 into_raw_fd() && { return static_cast<sys::unix::AnonPipe&&>(inner_).into_fd().into_raw(); }
    sys::unix::AnonPipe into_inner() && { return static_cast<sys::unix::AnonPipe&&>(inner_); }

private:
    sys::unix::AnonPipe inner_;
};

// The read end of one of the child's piped output streams.
template <class Tag>
class ChildOutput final : public io::Read {
public:
    explicit ChildOutput(sys::unix::AnonPipe&& pipe) : inner_(static_cast<sys::unix::AnonPipe&&>(pipe)) {}
    ChildOutput(ChildOutput&&) = default;
    ChildOutput& operator=(ChildOutput&&) = default;

    io::Result<usize> read(Slice<u8> buf) override { return inner_.read(buf); }
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) override { return inner_.read_vectored(bufs); }
    bool is_read_vectored() const override { return true; }
    io::Result<usize> read_to_end(Vec<u8>& buf) override { return inner_.read_to_end(buf); }
    io::Initializer initializer() const override { return io::Initializer::nop(); }

    i32 as_raw_fd() const { return inner_.fd().raw(); }
    [[nodiscard]] i32 into_raw_fd() && { return static_cast<sys::unix::AnonPipe&&>(inner_).into_fd().into_raw(); }
    sys::unix::AnonPipe into_inner() && { return static_cast<sys::unix::AnonPipe&&>(inner_); }

private:
    sys::unix::AnonPipe inner_;
};

struct StdoutTag {};
struct StderrTag {};
using ChildStdout = ChildOutput<StdoutTag>;
using ChildStderr = ChildOutput<StderrTag>;

class Child {
public:
    Child(sys::unix::process::Process handle, sys::unix::process::StdioPipes&& pipes);
    Child(Child&&) = default;
    Child& operator=(Child&&) = default;

    u32 id() const { return handle_.id(); }
    // Closes a piped stdin first, so that a child reading it can finish.
    [[nodiscard]] io::Result<ExitStatus> wait();
    [[nodiscard]] io::Result<Option<ExitStatus>> try_wait();
    // SIGKILL; InvalidInput "invalid argument: can't kill an exited process"
    // once a status was collected.
    [[nodiscard]] io::Result<Unit> kill() { return handle_.kill(); }
    // Closes stdin, reads both output pipes to their ends, then waits.
    [[nodiscard]] io::Result<Output> wait_with_output() &&;

    Option<ChildStdin> stdin;
    Option<ChildStdout> stdout;
    Option<ChildStderr> stderr;

private:
    sys::unix::process::Process handle_;
};

}  // namespace quon::process

namespace quon::fmt {

template <>
struct Impl<process::ChildStdin, Debug> {
    static Result fmt(const process::ChildStdin&, Formatter& f) { return f.pad("ChildStdin { .. }"); }
};
template <>
struct Impl<process::ChildStdout, Debug> {
    static Result fmt(const process::ChildStdout&, Formatter& f) { return f.pad("ChildStdout { .. }"); }
};
template <>
struct Impl<process::ChildStderr, Debug> {
    static Result fmt(const process::ChildStderr&, Formatter& f) { return f.pad("ChildStderr { .. }"); }
};
// Child { stdin: Some(ChildStdin { .. }), stdout: None, stderr: None }
template <>
struct Impl<process::Child, Debug> {
    static Result fmt(const process::Child& c, Formatter& f) {
        return f.debug_struct("Child")
            .field("stdin", c.stdin)
            .field("stdout", c.stdout)
            .field("stderr", c.stderr)
            .finish();
    }
};

}  // namespace quon::fmt
