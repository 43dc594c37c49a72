// Thread-local variables: `LocalKey<T>`, the handle through which a variable
// is reached, and `fast::Key<T>`, the native thread-local storage behind it.
//
// Declaring a variable
// --------------------
//
//     QUON_THREAD_LOCAL(Type, NAME, initializer-expression);
//
// at namespace scope (in a header, in a source file, or inside an anonymous
// namespace) defines `NAME`, a `constexpr LocalKey<Type>`. Each thread gets
// its own `Type`, built from the initializer expression the first time the
// thread reaches the variable:
//
//     QUON_THREAD_LOCAL(u64, CALLS, 0);
//     QUON_THREAD_LOCAL(Vec<u8>, SCRATCH, Vec<u8>());
//
//     CALLS.with([](u64& n) { ++n; });
//     usize len = SCRATCH.with([](Vec<u8>& v) { return v.len(); });
//
// - The initializer is evaluated on the thread that first touches the
//   variable, and may touch other thread-local variables. `Type` must be
//   move-constructible; a type whose name holds a comma needs an alias.
// - A `Type` with a destructor is destroyed when its thread ends, after the
//   thread's own code, in the order the thread first touched such variables.
//   A variable first touched while those destructors run is initialised and
//   destroyed in the same pass. Once a variable's destruction has begun, it
//   cannot come back: `with` panics and `try_with` returns `AccessError`.
// - A `Type` without a destructor never registers anything and stays usable
//   until the thread's storage is released.
// - The storage uses the initial-exec model: one address computation from
//   the thread pointer. That suits the library, programs and the libraries
//   they are linked with; a shared object opened with `dlopen` long after
//   start-up may find the platform's static thread-local space exhausted.
//
// Never declare a C++ `thread_local` of a type with a constructor or
// destructor that does something: the C++ runtime would register its own
// destructor outside this registry, with no defined order against it.
//
// The access of an initialised variable is inline: one thread-local address
// computation and one comparison of the presence word. Initialisation and
// registration are out of line.
#pragma once

#include <new>
#include <type_traits>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/result/result.hpp"
#include "heap/error/error.hpp"
#include "hosted/sys/unix/thread_local_dtor.hpp"

namespace quon::thread {

// The variable has been, or is being, destroyed on this thread.
// Display: "already destroyed"; Debug: "AccessError".
class AccessError final : public error::ErrorOf<AccessError> {
public:
    fmt::Result display(fmt::Formatter& f) const override;
    fmt::Result debug(fmt::Formatter& f) const override;
    friend bool operator==(const AccessError&, const AccessError&) { return true; }
};

namespace detail {

// The panic of `with` on a destroyed variable: "cannot access a Thread Local
// Storage value during or after destruction: AccessError".
[[noreturn, gnu::cold]] void access_failed();

template <class R>
using TryWithValue = std::conditional_t<std::is_void_v<R>, Unit, R>;

}  // namespace detail

// The handle of one thread-local variable. It holds the variable's accessor,
// which returns the calling thread's value (initialising it on first use), or
// null once the value has been or is being destroyed (only a value with a
// destructor ever is).
template <class T>
class LocalKey {
public:
    using Accessor = T* (*)();

    constexpr explicit LocalKey(Accessor getit) : inner_(getit) {}

    // Calls `f(value)` on this thread's value and returns what `f` returns.
    // Panics with "cannot access a Thread Local Storage value during or after
    // destruction: AccessError" once the value is gone.
    template <class F>
    [[gnu::always_inline]] decltype(auto) with(F&& f) const {
        T* value = inner_();
        if constexpr (can_be_gone) {
            if (value == nullptr) [[unlikely]]
                detail::access_failed();
        }
        return static_cast<F&&>(f)(*value);
    }

    // As `with`, with `AccessError` in place of the panic. A `void` result of
    // `f` becomes `Unit`.
    template <class F>
    auto try_with(F&& f) const -> Result<detail::TryWithValue<std::invoke_result_t<F, T&>>, AccessError> {
        using R = std::invoke_result_t<F, T&>;
        static_assert(!std::is_reference_v<R>, "try_with returns a value, not a reference");
        T* value = inner_();
        if constexpr (can_be_gone) {
            if (value == nullptr) [[unlikely]]
                return Err(AccessError());
        }
        if constexpr (std::is_void_v<R>) {
            static_cast<F&&>(f)(*value);
            return Ok();
        } else {
            return Ok(static_cast<F&&>(f)(*value));
        }
    }

private:
    // Only a value with a destructor is ever destroyed; the accessor of any
    // other type never returns null.
    static constexpr bool can_be_gone = !std::is_trivially_destructible_v<T>;

    Accessor inner_;
};

// End of the public interface. The storage machinery follows; it is public
// only because the declaration macro expands to it.

// The lazily initialised slot: a presence word, then room for the value.
// Zero-filled means empty; the type is trivial so that the storage of every
// thread starts out valid without running any code.
template <class T>
struct LazyKeyInner {
    static_assert(std::is_move_constructible_v<T>, "a thread-local value must be move-constructible");

    usize state;  // 0: empty; 1: `slot` holds a live T
    alignas(T) unsigned char slot[sizeof(T)];

    [[gnu::always_inline]] bool is_present() const { return state == 1; }
    [[gnu::always_inline]] T* value() { return std::launder(reinterpret_cast<T*>(slot)); }

    // Builds the value with `init()`, stores it, and then destroys the value
    // held before, if any: an initializer that reached this same variable
    // has already filled it. Returns the stored value.
    template <class F>
    T* initialize(F& init) {
        T fresh = init();
        if (is_present()) {
            [[maybe_unused]] T old(static_cast<T&&>(*value()));  // destroyed on return
            value()->~T();
            ::new (static_cast<void*>(slot)) T(static_cast<T&&>(fresh));
            return value();
        }
        ::new (static_cast<void*>(slot)) T(static_cast<T&&>(fresh));
        state = 1;
        return value();
    }
};

namespace fast {

// Where a variable with a destructor stands on this thread.
enum class DtorState : u8 {
    Unregistered = 0,     // not initialised yet (the zero-filled start)
    Registered = 1,       // `destroy_value` will run at thread exit
    RunningOrHasRun = 2,  // destroyed or being destroyed; never again initialised
};

template <class T>
void destroy_value(void* key);

// One variable's native thread-local storage: the slot and, only for a type
// with a destructor, its destructor state. Trivial and zero-initialised.
template <class T, bool HasDtor = !std::is_trivially_destructible_v<T>>
struct Key {
    LazyKeyInner<T> inner;
    DtorState dtor_state;

    // The value, initialised with `init()` on first use; null once it has
    // been or is being destroyed.
    template <class F>
    [[gnu::always_inline]] T* get(F init) {
        if (inner.is_present()) [[likely]]
            return inner.value();
        return try_initialize(init);
    }

    // Registers the destructor (null when this thread is past destroying the
    // variable), then builds and stores the value.
    template <class F>
    [[gnu::noinline, gnu::cold]] T* try_initialize(F init) {
        if (!try_register_dtor()) return nullptr;
        return inner.initialize(init);
    }

    // True when the value may be (re)initialised: the destructor is, or has
    // now been, registered. False once destruction has started.
    bool try_register_dtor() {
        switch (dtor_state) {
            case DtorState::Unregistered:
                sys::unix::thread_local_dtor::register_dtor(this, &destroy_value<T>);
                dtor_state = DtorState::Registered;
                return true;
            case DtorState::Registered:
                return true;
            case DtorState::RunningOrHasRun:
                return false;
        }
        return false;
    }
};

// A type without a destructor: no state, no registration, never null.
template <class T>
struct Key<T, false> {
    LazyKeyInner<T> inner;

    template <class F>
    [[gnu::always_inline]] T* get(F init) {
        if (inner.is_present()) [[likely]]
            return inner.value();
        return try_initialize(init);
    }

    template <class F>
    [[gnu::noinline, gnu::cold]] T* try_initialize(F init) {
        return inner.initialize(init);
    }
};

// The thread-exit destructor of a `Key<T>` at `key`. The value is marked
// absent and the state set to `RunningOrHasRun` before the value's destructor
// runs, so a destructor that reaches its own variable finds it gone and
// cannot bring it back. The value is destroyed in place: nothing can reuse the
// slot once the state says `RunningOrHasRun`.
template <class T>
void destroy_value(void* key) {
    Key<T, true>& k = *static_cast<Key<T, true>*>(key);
    const bool present = k.inner.is_present();
    k.inner.state = 0;
    k.dtor_state = DtorState::RunningOrHasRun;
    if (present) k.inner.value()->~T();
}

}  // namespace fast

}  // namespace quon::thread

// Defines `NAME`, a `constexpr quon::thread::LocalKey<Type>` whose value on
// each thread starts as the initializer expression (see the top of this file).
// Also defines the helper type `NAME##_QuonThreadLocal`, which holds the
// storage and the accessor `__getit`.
#define QUON_THREAD_LOCAL(Type, NAME, ...)                                                   \
    struct NAME##_QuonThreadLocal {                                                          \
        static inline constinit thread_local ::quon::thread::fast::Key<Type> key             \
            [[gnu::tls_model("initial-exec")]] {};                                           \
        [[gnu::always_inline]] static Type* __getit() {                                      \
            return key.get([]() -> Type { return __VA_ARGS__; });                            \
        }                                                                                    \
    };                                                                                       \
    inline constexpr ::quon::thread::LocalKey<Type> NAME { &NAME##_QuonThreadLocal::__getit }
