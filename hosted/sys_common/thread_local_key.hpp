// Platform thread-specific keys for the library's own use: `StaticKey`, a key
// created on first use that can live in a constant-initialised global, and
// `Key`, a key created at once and owned by its holder.
//
// The fast thread-local variables do not use these; they serve code that
// needs a slot whose destructor the platform itself runs at thread exit.
#pragma once

#include <atomic>

#include "base/core/types.hpp"
#include "hosted/sys/unix/thread_local_key.hpp"

namespace quon::sys_common::thread_local_key {

using DtorFn = sys::unix::thread_local_key::DtorFn;
using PlatformKey = sys::unix::thread_local_key::Key;

// A platform key created by whichever thread first asks for it.
//
// The key value 0 is reserved to mean "not yet created", although the
// platform may hand out 0 as a valid key: `lazy_init` never stores it.
class StaticKey {
public:
    // No key yet; `dtor` (may be null) is given to the platform when the key
    // is created.
    constexpr explicit StaticKey(DtorFn dtor) : key_(0), dtor_(dtor) {}
    StaticKey(const StaticKey&) = delete;
    StaticKey& operator=(const StaticKey&) = delete;

    // The platform key, created on first use. Every caller, on any thread,
    // receives the same key.
    [[nodiscard]] PlatformKey key() {
        const usize k = key_.load(std::memory_order_acquire);
        if (k != 0) [[likely]]
            return static_cast<PlatformKey>(k);
        return lazy_init();
    }

    // The calling thread's slot.
    [[nodiscard]] void* get() { return sys::unix::thread_local_key::get(key()); }
    void set(void* value) { sys::unix::thread_local_key::set(key(), value); }

private:
    // Creates a non-zero key and publishes it with one compare-and-swap from
    // 0; a thread that loses the race deletes its own key and returns the
    // winner's. A failed creation panics (equality assertion on the code);
    // two zero keys in a row are a fatal runtime error.
    [[gnu::cold, gnu::noinline]] PlatformKey lazy_init();

    std::atomic<usize> key_;  // the platform key, or 0 before it exists
    DtorFn dtor_;
};

// An owned platform key. Dropping it does nothing: the key stays allocated,
// since a thread may still hold a value under it.
class Key {
public:
    // A failed creation panics with the equality assertion.
    explicit Key(DtorFn dtor) : key_(sys::unix::thread_local_key::create(dtor)) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    [[nodiscard]] void* get() const { return sys::unix::thread_local_key::get(key_); }
    void set(void* value) const { sys::unix::thread_local_key::set(key_, value); }

private:
    PlatformKey key_;
};

}  // namespace quon::sys_common::thread_local_key
