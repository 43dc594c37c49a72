// `Box<T>`: the single owner of one object on the heap.
//
// The object is allocated through the library's allocator and destroyed with
// the box. A box of a `HeapObject`-derived base type may own an object of any
// type derived from it (the conversion from `Box<Derived>` moves ownership);
// other boxes own exactly a T. A moved-from box owns nothing.
#pragma once

#include <new>
#include <type_traits>

#include "base/alloc/layout.hpp"
#include "base/core/types.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/heap_object.hpp"
#include "heap/alloc/oom.hpp"

namespace quon {

template <class T>
class Box {
    static constexpr bool polymorphic = std::is_base_of_v<alloc::HeapObject, T> && std::has_virtual_destructor_v<T>;

public:
    template <class... Args>
    static Box make(Args&&... args) {
        if constexpr (std::is_base_of_v<alloc::HeapObject, T>) {
            return Box(new T(static_cast<Args&&>(args)...));
        } else {
            constexpr alloc::Layout layout = alloc::Layout::of<T>();
            void* block = alloc::Global().allocate(layout);
            if (block == nullptr) [[unlikely]]
                alloc::handle_alloc_error(layout);
            return Box(::new (block) T(static_cast<Args&&>(args)...));
        }
    }

    // Takes over an object made by `make` and released by `into_raw`.
    static Box from_raw(T* ptr) { return Box(ptr); }

    Box(Box&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    template <class U>
        requires(polymorphic && std::is_base_of_v<T, U>)
    Box(Box<U>&& other) noexcept : ptr_(static_cast<Box<U>&&>(other).into_raw()) {}
    Box& operator=(Box&& other) noexcept {
        if (this != &other) {
            destroy(ptr_);
            ptr_ = other.ptr_;
            other.ptr_ = nullptr;
        }
        return *this;
    }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;
    ~Box() { destroy(ptr_); }

    T* get() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    T* operator->() const { return ptr_; }

    // Gives up ownership; the caller destroys the object with `from_raw`.
    T* into_raw() && {
        T* p = ptr_;
        ptr_ = nullptr;
        return p;
    }

private:
    explicit Box(T* ptr) : ptr_(ptr) {}

    static void destroy(T* ptr) {
        if (ptr == nullptr) return;
        if constexpr (std::is_base_of_v<alloc::HeapObject, T>) {
            static_assert(polymorphic || std::is_final_v<T> || !std::is_polymorphic_v<T>,
                          "a polymorphic heap object needs a virtual destructor");
            delete ptr;
        } else {
            ptr->~T();
            alloc::Global().deallocate(ptr, alloc::Layout::of<T>());
        }
    }

    T* ptr_;  // null only when moved from
};

}  // namespace quon
