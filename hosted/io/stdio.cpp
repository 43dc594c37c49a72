#include "hosted/io/stdio.hpp"

#include <new>

#include "base/fmt/format_args.hpp"
#include "base/fmt/formatter.hpp"
#include "base/panicking/entry.hpp"
#include "hosted/io/buffered/total_length.hpp"
#include "hosted/io/impls.hpp"
#include "hosted/sync/once.hpp"
#include "hosted/sys_common/at_exit_imp.hpp"
#include "hosted/thread/local.hpp"

namespace quon::io {

namespace {

// The closed-descriptor rule: `EBADF` becomes success with `value`.
template <class T>
Result<T> handle_ebadf(Result<T>&& result, T value) {
    if (result.is_err() && sys::unix::stdio::is_ebadf(result.error())) [[unlikely]]
        return Ok(static_cast<T&&>(value));
    return static_cast<Result<T>&&>(result);
}

// Storage for one process-wide instance: made in place on first use and
// never destroyed, so it outlives every static destructor and every thread
// still printing at exit. Made under the force form of `Once`: an earlier
// attempt that panicked does not keep the stream from being made.
template <class T>
class Global {
public:
    constexpr Global() = default;
    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;

    template <class F>
    [[gnu::always_inline]] const T& get_or_init(F&& make) {
        once_.call_once_force([this, &make](sync::OnceState&) { make(storage_); });
        return *std::launder(reinterpret_cast<const T*>(storage_));
    }
    // The instance, or null when it has not been made.
    const T* get() const {
        return once_.is_completed() ? std::launder(reinterpret_cast<const T*>(storage_)) : nullptr;
    }

private:
    sync::Once once_;
    alignas(T) unsigned char storage_[sizeof(T)] = {};
};

constinit Global<StdinInner> STDIN;
constinit Global<StdoutInner> STDOUT;
constinit Global<StderrInner> STDERR;

// A poisoned standard-input mutex is taken all the same.
sync::MutexGuard<BufReader<StdinRaw>> lock_ignoring_poison(const StdinInner& mutex) {
    auto locked = mutex.lock();
    if (locked.is_ok()) return static_cast<sync::MutexGuard<BufReader<StdinRaw>>&&>(locked.value());
    return static_cast<sync::PoisonError<sync::MutexGuard<BufReader<StdinRaw>>>&&>(locked.error()).into_inner();
}

}  // namespace

namespace detail {
constinit std::atomic<bool> OUTPUT_CAPTURE_USED{false};
}  // namespace detail

namespace {

// This thread's capture, if any.
QUON_THREAD_LOCAL(Option<OutputCapture>, OUTPUT_CAPTURE, None);

}  // namespace

// --- raw streams ---------------------------------------------------------

Result<usize> StdinRaw::read(Slice<u8> buf) { return handle_ebadf(inner_.read(buf), usize{0}); }

Result<usize> StdinRaw::read_vectored(Slice<IoSliceMut> bufs) {
    return handle_ebadf(inner_.read_vectored(bufs), usize{0});
}

Result<usize> StdinRaw::read_to_end(Vec<u8>& buf) { return handle_ebadf(default_read_to_end(*this, buf), usize{0}); }

Result<usize> StdinRaw::read_to_string(String& buf) { return handle_ebadf(Read::read_to_string(buf), usize{0}); }

template <class Platform>
Result<usize> RawWriter<Platform>::write(Slice<const u8> bytes) {
    return handle_ebadf(inner_.write(bytes), bytes.len());
}
template <class Platform>
Result<usize> RawWriter<Platform>::write_vectored(Slice<const IoSlice> bufs) {
    return handle_ebadf(inner_.write_vectored(bufs), detail::total_length(bufs));
}
template <class Platform>
Result<Unit> RawWriter<Platform>::flush() {
    return handle_ebadf(inner_.flush(), Unit{});
}
template <class Platform>
Result<Unit> RawWriter<Platform>::write_all(Slice<const u8> bytes) {
    return handle_ebadf(default_write_all(*this, bytes), Unit{});
}
template <class Platform>
Result<Unit> RawWriter<Platform>::write_all_vectored(Slice<IoSlice> bufs) {
    return handle_ebadf(default_write_all_vectored(*this, bufs), Unit{});
}
template <class Platform>
Result<Unit> RawWriter<Platform>::write_fmt(const fmt::Arguments& arguments) {
    return handle_ebadf(default_write_fmt(*this, arguments), Unit{});
}

template class RawWriter<sys::unix::stdio::Stdout>;
template class RawWriter<sys::unix::stdio::Stderr>;

// --- standard input ------------------------------------------------------

Stdin stdin() {
    return Stdin(STDIN.get_or_init([](void* at) {
        ::new (at) StdinInner(
            BufReader<StdinRaw>::with_capacity(sys::unix::stdio::STDIN_BUF_SIZE, StdinRaw::new_()));
    }));
}

StdinLock Stdin::lock() const { return StdinLock(lock_ignoring_poison(*inner_)); }

Result<usize> Stdin::read_line(String& buf) const { return lock().read_line(buf); }
Result<usize> Stdin::read(Slice<u8> buf) { return lock().read(buf); }
Result<usize> Stdin::read_vectored(Slice<IoSliceMut> bufs) { return lock().read_vectored(bufs); }
Result<usize> Stdin::read_to_end(Vec<u8>& buf) { return lock().read_to_end(buf); }
Result<usize> Stdin::read_to_string(String& buf) { return lock().read_to_string(buf); }
Result<Unit> Stdin::read_exact(Slice<u8> buf) { return lock().read_exact(buf); }

// --- standard output and error -------------------------------------------

Stdout stdout() {
    return Stdout(STDOUT.get_or_init([](void* at) {
        ::new (at) StdoutInner(LineWriter<StdoutRaw>(StdoutRaw::new_()));
        // Refused once the queue is shut down; the stream then stays
        // line-buffered to the end.
        (void)sys_common::at_exit([] { Stdout::cleanup(); });
    }));
}

void Stdout::cleanup() {
    const StdoutInner* instance = STDOUT.get();
    if (instance == nullptr) return;
    Option<sys_common::ReentrantMutexGuard<cell::RefCell<LineWriter<StdoutRaw>>>> locked = instance->try_lock();
    if (locked.is_none()) return;
    // This thread is inside a write to standard output (shutdown began from
    // a formatting function): the writer is in use below us, so leave it.
    auto borrowed = (*locked.value()).try_borrow_mut();
    if (borrowed.is_err()) return;
    // The assignment writes out the old buffer (errors ignored) first.
    *borrowed.value() = LineWriter<StdoutRaw>::with_capacity(0, StdoutRaw::new_());
}

Stderr stderr() {
    return Stderr(STDERR.get_or_init([](void* at) { ::new (at) StderrInner(StderrRaw::new_()); }));
}

// --- printing -------------------------------------------------------------

Option<OutputCapture> set_output_capture(Option<OutputCapture> sink) {
    if (sink.is_none() && !detail::OUTPUT_CAPTURE_USED.load(std::memory_order_relaxed)) return None;
    detail::OUTPUT_CAPTURE_USED.store(true, std::memory_order_relaxed);
    // On a destroyed slot `with` panics, and `sink` is dropped on the way out.
    return OUTPUT_CAPTURE.with([&sink](Option<OutputCapture>& slot) {
        Option<OutputCapture> previous = static_cast<Option<OutputCapture>&&>(slot);
        slot = static_cast<Option<OutputCapture>&&>(sink);
        return previous;
    });
}

namespace {

// Writes `arguments` into this thread's capture, if it has one; false when
// the print must go to the real stream. The sink is out of the slot while it
// is written, so a print or panic raised meanwhile reaches the real stream
// instead of recursing into the capture.
[[gnu::noinline]] bool print_to_capture(const fmt::Arguments& arguments) {
    auto taken = OUTPUT_CAPTURE.try_with([](Option<OutputCapture>& slot) {
        Option<OutputCapture> sink = static_cast<Option<OutputCapture>&&>(slot);
        slot = None;
        return sink;
    });
    if (taken.is_err() || taken.value().is_none()) return false;
    OutputCapture sink = static_cast<OutputCapture&&>(taken.value().value());
    {
        auto locked = sink->lock();
        auto guard = locked.is_ok()
                         ? static_cast<sync::MutexGuard<Vec<u8>>&&>(locked.value())
                         : static_cast<sync::PoisonError<sync::MutexGuard<Vec<u8>>>&&>(locked.error()).into_inner();
        VecWriter<Vec<u8>&> writer(*guard);
        (void)writer.write_fmt(arguments);  // a capture ignores write errors
    }
    // Whatever the slot received meanwhile is dropped; a slot destroyed
    // meanwhile drops the sink instead.
    (void)OUTPUT_CAPTURE.try_with([&sink](Option<OutputCapture>& slot) { slot = Some(static_cast<OutputCapture&&>(sink)); });
    return true;
}

// The flag test inline, the capture path out of line.
[[gnu::always_inline]] inline bool print_to_buffer_if_capture_used(const fmt::Arguments& arguments) {
    if (!detail::OUTPUT_CAPTURE_USED.load(std::memory_order_relaxed)) [[likely]]
        return false;
    return print_to_capture(arguments);
}

[[noreturn, gnu::cold, gnu::noinline]] void print_failed(str label, const Error& error) {
    panicking::panic_fmt(fmt::format_args<"failed printing to {}: {}">(label, error));
}

}  // namespace

void _print(const fmt::Arguments& arguments) {
    if (print_to_buffer_if_capture_used(arguments)) return;
    Result<Unit> written = stdout().write_fmt(arguments);
    if (written.is_err()) [[unlikely]]
        print_failed("stdout", written.error());
}

void _eprint(const fmt::Arguments& arguments) {
    if (print_to_buffer_if_capture_used(arguments)) return;
    Result<Unit> written = stderr().write_fmt(arguments);
    if (written.is_err()) [[unlikely]]
        print_failed("stderr", written.error());
}

}  // namespace quon::io

namespace quon::fmt {

Result Impl<io::Stdin, Debug>::fmt(const io::Stdin&, Formatter& f) { return f.pad("Stdin { .. }"); }
Result Impl<io::StdinLock, Debug>::fmt(const io::StdinLock&, Formatter& f) { return f.pad("StdinLock { .. }"); }
Result Impl<io::Stdout, Debug>::fmt(const io::Stdout&, Formatter& f) { return f.pad("Stdout { .. }"); }
Result Impl<io::StdoutLock, Debug>::fmt(const io::StdoutLock&, Formatter& f) { return f.pad("StdoutLock { .. }"); }
Result Impl<io::Stderr, Debug>::fmt(const io::Stderr&, Formatter& f) { return f.pad("Stderr { .. }"); }
Result Impl<io::StderrLock, Debug>::fmt(const io::StderrLock&, Formatter& f) { return f.pad("StderrLock { .. }"); }

}  // namespace quon::fmt
