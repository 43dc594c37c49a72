#include "hosted/symbolize/zlib.hpp"

#include <atomic>

#include "hosted/sys/unix/calls/dl_open.hpp"

namespace quon::symbolize::zlib {

namespace {

// zlib's one-call decompressor; its lengths are `unsigned long`, 64 bits
// here, and it returns 0 (`Z_OK`) on success.
using Uncompress = int (*)(u8* dest, unsigned long* dest_len, const u8* source, unsigned long source_len);
constexpr int Z_OK = 0;

// 1 = not loaded yet, 0 = unavailable, else the address of `uncompress`.
// Lookups run under the backtrace lock; the atomic word only keeps a racing
// reader from seeing a torn address.
constexpr usize NOT_LOADED = 1;
constinit std::atomic<usize> UNCOMPRESS{NOT_LOADED};

[[gnu::cold, gnu::noinline]] usize load() {
    void* lib = sys::unix::dlopen_local("libz.so.1");
    void* f = lib != nullptr ? sys::unix::dlsym_in(lib, "uncompress") : nullptr;
    const usize word = reinterpret_cast<usize>(f);
    UNCOMPRESS.store(word, std::memory_order_release);
    return word;
}

}  // namespace

bool uncompress_exact(Slice<const u8> input, Slice<u8> output) {
    usize word = UNCOMPRESS.load(std::memory_order_acquire);
    if (word == NOT_LOADED) word = load();
    if (word == 0) return false;
    const Uncompress f = reinterpret_cast<Uncompress>(word);
    unsigned long len = output.len();
    const int status = f(output.data(), &len, input.data(), input.len());
    return status == Z_OK && len == output.len();
}

void reset_for_testing() { UNCOMPRESS.store(NOT_LOADED, std::memory_order_release); }

}  // namespace quon::symbolize::zlib
