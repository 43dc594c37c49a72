#include "hosted/sys/unix/rand.hpp"

#include <atomic>
#include <cerrno>

#include "base/fmt/fmt.hpp"
#include "base/panicking/entry.hpp"
#include "hosted/fs/file.hpp"
#include "hosted/io/error.hpp"
#include "hosted/sys/unix/calls/rand.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/weak.hpp"

namespace quon::sys::unix::rand {
namespace {

// The most bytes one `getentropy` call fills.
constexpr usize GETENTROPY_LIMIT = 256;

// The entry point, looked up on first use.
constinit Weak GETENTROPY("getentropy");
// Set once the kernel has refused `getentropy` (ENOSYS): from then on the
// function counts as absent, as if the lookup had not found it. Racing
// threads store the same value.
constinit std::atomic<bool> GETENTROPY_REFUSED{false};

GetentropyFn getentropy_function() {
    if (GETENTROPY_REFUSED.load(std::memory_order_relaxed)) [[unlikely]]
        return nullptr;
    return GETENTROPY.get<GetentropyFn>();
}

void mark_getentropy_absent() { GETENTROPY_REFUSED.store(true, std::memory_order_relaxed); }

[[noreturn, gnu::cold, gnu::noinline]] void getentropy_failed(i32 code) {
    panicking::panic_fmt(fmt::format_args<"unexpected getentropy error: {}">(code));
}

// Fills `buffer` in pieces of at most 256 bytes, in order. False when the
// kernel refuses the call (ENOSYS); the buffer then holds nothing reliable.
bool fill_with_getentropy(GetentropyFn function, Slice<u8> buffer) {
    u8* at = buffer.data();
    usize left = buffer.len();
    while (left > 0) {
        const usize piece = left < GETENTROPY_LIMIT ? left : GETENTROPY_LIMIT;
        if (unix::getentropy(function, at, piece) == -1) [[unlikely]] {
            const i32 code = *compat::__error();
            if (code == ENOSYS) return false;
            getentropy_failed(code);
        }
        at += piece;
        left -= piece;
    }
    return true;
}

// Reads the whole buffer from the device; the file is closed on return.
[[gnu::noinline]] void fill_from_urandom(Slice<u8> buffer) {
    quon::fs::File file = quon::fs::File::open("/dev/urandom").expect("failed to open /dev/urandom");
    file.read_exact(buffer).expect("failed to read /dev/urandom");
}

}  // namespace

void fill_bytes(Slice<u8> buffer) {
    if (const GetentropyFn function = getentropy_function(); function != nullptr) [[likely]] {
        if (fill_with_getentropy(function, buffer)) [[likely]]
            return;
        mark_getentropy_absent();
    }
    fill_from_urandom(buffer);
}

KeyPair hashmap_random_keys() {
    u8 bytes[16];
    fill_bytes(Slice<u8>(bytes));
    KeyPair keys;
    mem::copy(&keys.k0, bytes, 8);
    mem::copy(&keys.k1, bytes + 8, 8);
    return keys;
}

}  // namespace quon::sys::unix::rand
