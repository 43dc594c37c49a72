#include "hosted/sys/unix/rand.hpp"

#include <atomic>
#include <cerrno>

#include "base/fmt/fmt.hpp"
#include "base/panicking/entry.hpp"
#include "hosted/fs/file.hpp"
#include "hosted/io/error.hpp"
#include "hosted/sys/unix/calls/dl_hash.hpp"
#include "hosted/sys/unix/calls/rand.hpp"
#include "hosted/sys/unix/compat/error.hpp"

namespace quon::sys::unix::rand {
namespace {

// The most bytes one `getentropy` call fills.
constexpr usize GETENTROPY_LIMIT = 256;

// The address of `getentropy`: 1 before the lookup, 0 when absent (or
// refused by the kernel), else the function. Racing first calls each look
// it up and store the same value.
constexpr usize NOT_LOOKED_UP = 1;
std::atomic<usize> GETENTROPY{NOT_LOOKED_UP};

GetentropyFn getentropy_function() {
    usize address = GETENTROPY.load(std::memory_order_relaxed);
    if (address == NOT_LOOKED_UP) [[unlikely]] {
        address = reinterpret_cast<usize>(dlsym_default("getentropy"));
        GETENTROPY.store(address, std::memory_order_relaxed);
    }
    return reinterpret_cast<GetentropyFn>(address);
}

void mark_getentropy_absent() { GETENTROPY.store(0, std::memory_order_relaxed); }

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
