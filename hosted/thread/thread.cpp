/*
 * Makes thread handles and carries out the calling thread's waits: parking uses the parker in the
 * thread's own shared record, while sleeping and yielding go straight to the platform layer. Names
 * are stored as C strings, so one buffer serves both the text and the zero-terminated view.
 */
#include "hosted/thread/thread.hpp"

#include "base/fmt/fmt.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"
#include "base/option/option_debug.hpp"
#include "base/panicking/assert.hpp"
#include "hosted/ffi/c_str_error.hpp"
#include "hosted/sys/unix/thread.hpp"
#include "hosted/sys_common/mutex.hpp"
#include "hosted/sys_common/thread_info.hpp"

namespace quon::thread {

namespace {

// The next id to hand out; guarded by GUARD.
constinit sys_common::StaticMutex GUARD;
constinit u64 COUNTER = 1;

[[noreturn, gnu::cold, gnu::noinline]] void ids_exhausted() {
    panicking::panic("failed to generate unique thread ID: bitspace exhausted");
}

}  // namespace

ThreadId ThreadId::new_() {
    auto guard = GUARD.lock();
    // Checked before the increment, so the counter never wraps to 0: id 2^64 − 2 is still handed
    // out, the counter then stays at 2^64 − 1, and each later call panics.
    if (COUNTER == ~u64{0}) [[unlikely]]
        ids_exhausted();
    const u64 id = COUNTER;
    COUNTER += 1;
    return ThreadId(id);
}

// The name is converted before an id is drawn, so a name that panics uses up no id.
Thread Thread::new_(Option<String> name) {
    Option<ffi::CString> cname;
    if (name.is_some())
        cname = Some(ffi::CString::new_(static_cast<String&&>(name.value()))
                         .expect("thread name may not contain interior null bytes"));
    return Thread(sync::Shared<Inner>::make(static_cast<Option<ffi::CString>&&>(cname), ThreadId::new_()));
}

// The text points into the shared record, so it is valid only while some handle keeps that record
// alive.
Option<str> Thread::name() const {
    if (inner_->name.is_none()) return None;
    // The name was made from a text, so its bytes are UTF-8.
    const Slice<const u8> bytes = inner_->name.value().as_bytes();
    return Some(str::from_utf8_unchecked(bytes.data(), bytes.len()));
}

Option<ffi::CStr> Thread::cname() const {
    if (inner_->name.is_none()) return None;
    return Some(inner_->name.value().as_c_str());
}

Thread current() {
    return sys_common::thread_info::current_thread().expect(
        "use of lode::thread::current() is not possible after the thread's local data has been destroyed");
}

// The temporary handle lives until the full expression ends, which keeps the parker alive
// throughout the wait.
void park() { current().inner_->parker.park(); }

void park_timeout(time::Duration dur) { current().inner_->parker.park_timeout(dur); }

void park_timeout_ms(u32 ms) { park_timeout(time::Duration::from_millis(ms)); }

void sleep(time::Duration dur) { sys::unix::thread::Thread::sleep(dur); }

void sleep_ms(u32 ms) { sleep(time::Duration::from_millis(ms)); }

void yield_now() { sys::unix::thread::Thread::yield_now(); }

io::Result<usize> available_concurrency() { return sys::unix::thread::available_concurrency(); }

}  // namespace quon::thread

namespace quon::fmt {

Result Impl<thread::ThreadId, Debug>::fmt(const thread::ThreadId& id, Formatter& f) {
    return f.debug_tuple("ThreadId").field(id.as_u64()).finish();
}

Result Impl<thread::Thread, Debug>::fmt(const thread::Thread& t, Formatter& f) {
    return f.debug_struct("Thread").field("id", t.id()).field("name", t.name()).finish();
}

}  // namespace quon::fmt
