// The standard streams of the process and the print entry points.
//
// Standard input is a reader of 8192 bytes behind a plain, poison-aware
// mutex (the poison is ignored). Standard output is a line writer of 1024
// bytes and standard error an unbuffered writer, each behind a recursive
// lock around an exclusive-borrow cell: a formatting function may print to
// the stream it is being printed to (the lock is re-entered and the cell is
// free between pieces), while a write re-entered in the middle of another
// panics with "already borrowed: BorrowMutError". Each stream is created on
// first use and lives until the process ends.
//
// A closed descriptor (`EBADF`) counts as success: reads see the end of the
// stream, writes are discarded.
//
// `_print`/`_eprint` format a whole template under one lock, so a print is
// never interleaved with other threads' output on the same stream. A thread
// may divert its prints into a byte vector with `set_output_capture`.
#pragma once

#include <atomic>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/arguments.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "heap/string/string.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/io/buffered/bufreader.hpp"
#include "hosted/io/buffered/linewriter.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/io/read.hpp"
#include "hosted/io/write.hpp"
#include "hosted/sync/mutex.hpp"
#include "hosted/sync/shared.hpp"
#include "hosted/sys/unix/stdio.hpp"
#include "hosted/sys_common/remutex.hpp"
#include "hosted/thread/ref_cell.hpp"

namespace quon::io {

// Descriptor 0 with the closed-descriptor rule. Declares no-op
// initialisation: buffers handed to it are not zeroed.
class StdinRaw final : public Read {
public:
    static StdinRaw new_() { return StdinRaw(); }

    Result<usize> read(Slice<u8> buf) override;
    Result<usize> read_vectored(Slice<IoSliceMut> bufs) override;
    bool is_read_vectored() const override { return true; }
    Initializer initializer() const override { return Initializer::nop(); }
    Result<usize> read_to_end(Vec<u8>& buf) override;
    Result<usize> read_to_string(String& buf) override;

private:
    sys::unix::stdio::Stdin inner_;
};

// Descriptor 1 (`StdoutRaw`) or 2 (`StderrRaw`) with the closed-descriptor
// rule: every operation that fails with `EBADF` succeeds, having written
// everything. `Platform` is the platform stream of that descriptor.
template <class Platform>
class RawWriter final : public Write {
public:
    static RawWriter new_() { return RawWriter(); }

    Result<usize> write(Slice<const u8> bytes) override;
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override;
    bool is_write_vectored() const override { return true; }
    Result<Unit> flush() override;
    Result<Unit> write_all(Slice<const u8> bytes) override;
    Result<Unit> write_all_vectored(Slice<IoSlice> bufs) override;
    Result<Unit> write_fmt(const fmt::Arguments& arguments) override;

private:
    Platform inner_;
};

extern template class RawWriter<sys::unix::stdio::Stdout>;
extern template class RawWriter<sys::unix::stdio::Stderr>;
using StdoutRaw = RawWriter<sys::unix::stdio::Stdout>;
using StderrRaw = RawWriter<sys::unix::stdio::Stderr>;

// The process-wide instances.
using StdinInner = sync::Mutex<BufReader<StdinRaw>>;
using StdoutInner = sys_common::ReentrantMutex<cell::RefCell<LineWriter<StdoutRaw>>>;
using StderrInner = sys_common::ReentrantMutex<cell::RefCell<StderrRaw>>;

// Holds the standard-input mutex; the reads run without further locking.
class StdinLock final : public BufRead {
public:
    Result<usize> read(Slice<u8> buf) override { return inner_->read(buf); }
    Result<usize> read_vectored(Slice<IoSliceMut> bufs) override { return inner_->read_vectored(bufs); }
    bool is_read_vectored() const override { return inner_->is_read_vectored(); }
    Initializer initializer() const override { return inner_->initializer(); }
    Result<usize> read_to_end(Vec<u8>& buf) override { return inner_->read_to_end(buf); }
    Result<usize> read_to_string(String& buf) override { return inner_->read_to_string(buf); }
    Result<Unit> read_exact(Slice<u8> buf) override { return inner_->read_exact(buf); }

    Result<Slice<const u8>> fill_buf() override { return inner_->fill_buf(); }
    void consume(usize n) override { inner_->consume(n); }
    Result<usize> read_until(u8 delimiter, Vec<u8>& buf) override { return inner_->read_until(delimiter, buf); }
    Result<usize> read_line(String& buf) override { return inner_->read_line(buf); }

private:
    friend class Stdin;
    explicit StdinLock(sync::MutexGuard<BufReader<StdinRaw>>&& guard)
        : inner_(static_cast<sync::MutexGuard<BufReader<StdinRaw>>&&>(guard)) {}

    sync::MutexGuard<BufReader<StdinRaw>> inner_;
};

// A handle of the process-wide standard input; copies share it. Each
// operation locks, reads through the buffer, and unlocks.
class Stdin final : public Read {
public:
    // Waits for the lock; a poisoned mutex is taken all the same.
    [[nodiscard]] StdinLock lock() const;
    // Appends one line (up to and including the newline) to `buf`.
    Result<usize> read_line(String& buf) const;

    Result<usize> read(Slice<u8> buf) override;
    Result<usize> read_vectored(Slice<IoSliceMut> bufs) override;
    bool is_read_vectored() const override { return true; }
    Initializer initializer() const override { return Initializer::nop(); }
    Result<usize> read_to_end(Vec<u8>& buf) override;
    Result<usize> read_to_string(String& buf) override;
    Result<Unit> read_exact(Slice<u8> buf) override;

private:
    friend Stdin stdin();
    explicit Stdin(const StdinInner& inner) : inner_(&inner) {}

    const StdinInner* inner_;
};

// A guard of a writer behind a recursive lock and an exclusive-borrow cell,
// the shape of standard output and standard error. Holds one level of the
// lock (the same thread may hold several); every operation borrows the cell
// for its own duration only, so a write re-entered while another is in
// progress on the same thread panics with "already borrowed: BorrowMutError".
template <class W>
class CellWriterLock final : public Write {
public:
    using Guard = sys_common::ReentrantMutexGuard<cell::RefCell<W>>;

    explicit CellWriterLock(Guard&& guard) : inner_(static_cast<Guard&&>(guard)) {}

    Result<usize> write(Slice<const u8> bytes) override { return inner_->borrow_mut()->write(bytes); }
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override {
        return inner_->borrow_mut()->write_vectored(bufs);
    }
    bool is_write_vectored() const override { return true; }
    Result<Unit> flush() override { return inner_->borrow_mut()->flush(); }
    Result<Unit> write_all(Slice<const u8> bytes) override { return inner_->borrow_mut()->write_all(bytes); }

private:
    Guard inner_;
};

using StdoutLock = CellWriterLock<LineWriter<StdoutRaw>>;
using StderrLock = CellWriterLock<StderrRaw>;

// A handle of the process-wide standard output; copies share it. Each
// operation takes the lock for its own duration; `write_fmt` holds it across
// the whole template.
class Stdout final : public Write {
public:
    [[nodiscard]] StdoutLock lock() const { return StdoutLock(inner_->lock()); }

    Result<usize> write(Slice<const u8> bytes) override { return lock().write(bytes); }
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override { return lock().write_vectored(bufs); }
    bool is_write_vectored() const override { return true; }
    Result<Unit> flush() override { return lock().flush(); }
    Result<Unit> write_all(Slice<const u8> bytes) override { return lock().write_all(bytes); }
    Result<Unit> write_all_vectored(Slice<IoSlice> bufs) override { return lock().write_all_vectored(bufs); }
    Result<Unit> write_fmt(const fmt::Arguments& arguments) override { return lock().write_fmt(arguments); }

    // The shutdown step, run once from the exit-callback queue: writes out
    // what is buffered and makes every later write go straight to
    // descriptor 1. Skipped (nothing flushed) when standard output was never
    // made, when another thread holds its lock, or when this thread is in
    // the middle of a write to it (the cell is borrowed): shutdown never
    // blocks and never panics here.
    static void cleanup();

private:
    friend Stdout stdout();
    explicit Stdout(const StdoutInner& inner) : inner_(&inner) {}

    const StdoutInner* inner_;
};

// A handle of the process-wide standard error, unbuffered.
class Stderr final : public Write {
public:
    [[nodiscard]] StderrLock lock() const { return StderrLock(inner_->lock()); }

    Result<usize> write(Slice<const u8> bytes) override { return lock().write(bytes); }
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override { return lock().write_vectored(bufs); }
    bool is_write_vectored() const override { return true; }
    Result<Unit> flush() override { return lock().flush(); }
    Result<Unit> write_all(Slice<const u8> bytes) override { return lock().write_all(bytes); }
    Result<Unit> write_all_vectored(Slice<IoSlice> bufs) override { return lock().write_all_vectored(bufs); }
    Result<Unit> write_fmt(const fmt::Arguments& arguments) override { return lock().write_fmt(arguments); }

private:
    friend Stderr stderr();
    explicit Stderr(const StderrInner& inner) : inner_(&inner) {}

    const StderrInner* inner_;
};

// The handles; the first call makes the stream. The first standard output
// also registers `Stdout::cleanup` in the exit-callback queue.
[[nodiscard]] Stdin stdin();
[[nodiscard]] Stdout stdout();
[[nodiscard]] Stderr stderr();

// A print's destination in place of standard output and standard error:
// the capture's byte vector, shared with whoever installed it.
using OutputCapture = sync::Shared<sync::Mutex<Vec<u8>>>;

// Makes `sink` the calling thread's capture and returns the previous one.
// With no sink, in a process that never captured, returns none at once
// without touching the thread's storage. Panics with "cannot access a Thread
// Local Storage value during or after destruction: AccessError" when the
// thread's capture slot is already destroyed.
Option<OutputCapture> set_output_capture(Option<OutputCapture> sink);

// The entry points of printing to standard output and standard error. The
// text goes to the thread's capture when it has one, else to the stream
// under its lock. A write error panics with "failed printing to stdout: "
// (or "stderr: ") and the error.
void _print(const fmt::Arguments& arguments);
void _eprint(const fmt::Arguments& arguments);

namespace detail {
// Set once any capture has been installed, never cleared: until then the
// print path skips the thread-local lookup. Read and written relaxed.
extern std::atomic<bool> OUTPUT_CAPTURE_USED;
}  // namespace detail

}  // namespace quon::io

namespace quon::fmt {

template <>
struct Impl<io::Stdin, Debug> {
    static Result fmt(const io::Stdin&, Formatter& f);
};
template <>
struct Impl<io::StdinLock, Debug> {
    static Result fmt(const io::StdinLock&, Formatter& f);
};
template <>
struct Impl<io::Stdout, Debug> {
    static Result fmt(const io::Stdout&, Formatter& f);
};
template <>
struct Impl<io::StdoutLock, Debug> {
    static Result fmt(const io::StdoutLock&, Formatter& f);
};
template <>
struct Impl<io::Stderr, Debug> {
    static Result fmt(const io::Stderr&, Formatter& f);
};
template <>
struct Impl<io::StderrLock, Debug> {
    static Result fmt(const io::StderrLock&, Formatter& f);
};

}  // namespace quon::fmt
