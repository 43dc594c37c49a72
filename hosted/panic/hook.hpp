// The panic hook: what runs when a panic begins, before the stack unwinds.
//
// There is one hook for the process. Without one, the default hook writes
//     thread '<name>' panicked at '<message>', <file>:<line>:<col>
// to the thread's output capture or to standard error, followed, for the
// first panic of the process, by the note that `QUON_BACKTRACE=1` shows a
// backtrace. Hooks of several threads run at the same time; `set_hook` and
// `take_hook` wait until none runs.
//
//     panic::set_hook(panic::Hook::new_([](const PanicInfo& info) { ... }));
#pragma once

#include <new>
#include <type_traits>

#include "base/alloc/layout.hpp"
#include "base/panic/panic_info.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/oom.hpp"

namespace quon::panic {

// An owned callable taking the `PanicInfo` of a panic. It may be called
// from any thread, also from several at once.
class Hook {
public:
    struct VTable {
        void (*call)(const void* object, const PanicInfo& info);
        void (*destroy)(void* object);  // runs the destructor and frees the object
    };

    // Moves `f` to the heap.
    template <class F>
    [[nodiscard]] static Hook new_(F f) {
        using C = std::decay_t<F>;
        constexpr alloc::Layout layout = alloc::Layout::of<C>();
        void* storage = alloc::Global().allocate(layout);
        if (storage == nullptr) [[unlikely]]
            alloc::handle_alloc_error(layout);
        ::new (storage) C(static_cast<F&&>(f));
        return Hook(storage, &Erased<C>::VTABLE);
    }

    Hook(Hook&& other) noexcept : object_(other.object_), vtable_(other.vtable_) { other.object_ = nullptr; }
    Hook& operator=(Hook&&) = delete;
    Hook(const Hook&) = delete;
    ~Hook() {
        if (object_ != nullptr) vtable_->destroy(object_);
    }

    // Runs the hook. A panic inside it is a panic during a panic: the
    // process aborts.
    void operator()(const PanicInfo& info) const { vtable_->call(object_, info); }

    // The raw parts; `from_raw` takes them over again.
    [[nodiscard]] void* into_raw(const VTable*& vtable) && {
        vtable = vtable_;
        void* object = object_;
        object_ = nullptr;
        return object;
    }
    [[nodiscard]] static Hook from_raw(void* object, const VTable* vtable) { return Hook(object, vtable); }

private:
    template <class C>
    struct Erased {
        static void call(const void* object, const PanicInfo& info) { (*static_cast<const C*>(object))(info); }
        static void destroy(void* object) {
            static_cast<C*>(object)->~C();
            alloc::Global().deallocate(object, alloc::Layout::of<C>());
        }
        static constexpr VTable VTABLE{&call, &destroy};
    };

    Hook(void* object, const VTable* vtable) : object_(object), vtable_(vtable) {}

    void* object_;  // null only when moved from
    const VTable* vtable_;
};

// Makes `hook` the panic hook; the previous one is destroyed after the
// hook lock is released. Panics with "cannot modify the panic hook from a
// panicking thread" on a thread that is panicking (a hook calling it is).
void set_hook(Hook hook);

// Removes the panic hook and returns it, leaving the default in its place;
// without a custom hook, returns a hook that runs `default_hook`. Panics as
// `set_hook`.
[[nodiscard]] Hook take_hook();

// The default hook, callable from a custom one.
void default_hook(const PanicInfo& info);

}  // namespace quon::panic
