// A type-erased object whose type can be tested at run time, without the
// compiler's run-time type information (the freestanding layer has none).
#pragma once

#include "base/core/types.hpp"

namespace quon {

// Identifies a type: the address of a per-type tag object.
class TypeId {
public:
    template <class T>
    static TypeId of() {
        static constexpr char tag = 0;
        return TypeId(&tag);
    }
    friend bool operator==(TypeId a, TypeId b) { return a.tag_ == b.tag_; }

private:
    explicit TypeId(const void* tag) : tag_(tag) {}
    const void* tag_;
};

class Any {
public:
    virtual TypeId type_id() const = 0;

    template <class T>
    bool is() const {
        return type_id() == TypeId::of<T>();
    }
    // The object as a T, or null when it holds another type.
    template <class T>
    const T* downcast_ref() const {
        return is<T>() ? static_cast<const T*>(object()) : nullptr;
    }

protected:
    // The address of the held object.
    virtual const void* object() const = 0;
    ~Any() = default;
};

// An `Any` that holds a T by value.
template <class T>
class AnyValue final : public Any {
public:
    explicit AnyValue(T value) : value_(static_cast<T&&>(value)) {}
    TypeId type_id() const override { return TypeId::of<T>(); }
    const T& get() const { return value_; }

private:
    const void* object() const override { return &value_; }
    T value_;
};

}  // namespace quon
