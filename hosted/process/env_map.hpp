// The environment changes of a command: the ordered map from a variable's
// name to its new value, where an absent value removes the variable. It is
// the library's own instance of the ordered map.
//
// Names order byte-wise: the common prefix compared as unsigned bytes, then
// the shorter name first. Keys and values take 24 bytes each, so a leaf
// node takes 544 bytes and an internal node 640.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/builders.hpp"
#include "heap/collections/btree/map.hpp"
#include "hosted/ffi/os_str.hpp"

namespace quon::process {

// The byte-wise order of names; takes any mix of OS strings and views.
struct EnvKeyOrder {
    std::strong_ordering operator()(ffi::OsStr a, ffi::OsStr b) const {
        const usize common = a.len() < b.len() ? a.len() : b.len();
        const int c = common == 0 ? 0 : mem::compare(a.as_bytes().data(), b.as_bytes().data(), common);
        if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        return a.len() <=> b.len();
    }
};

// An optional OS string in the space of one. An `OsString`'s first word is
// its buffer pointer, which is never null (an empty string holds the
// dangling address 1), so a null first word means "absent".
class OptionalOsString {
public:
    OptionalOsString() { set_none(); }
    OptionalOsString(NoneType) { set_none(); }  // NOLINT: implicit, as `None` is one
    OptionalOsString(ffi::OsString value) {  // NOLINT: implicit, as for `Some`
        ::new (static_cast<void*>(storage_)) ffi::OsString(static_cast<ffi::OsString&&>(value));
    }
    // Moving leaves `other` absent.
    OptionalOsString(OptionalOsString&& other) noexcept {
        __builtin_memcpy(storage_, other.storage_, sizeof storage_);
        other.set_none();
    }
    OptionalOsString(const OptionalOsString& other) {
        if (other.is_some())
            ::new (static_cast<void*>(storage_)) ffi::OsString(other.value());
        else
            set_none();
    }
    OptionalOsString& operator=(OptionalOsString&& other) noexcept {
        if (this != &other) {
            reset();
            __builtin_memcpy(storage_, other.storage_, sizeof storage_);
            other.set_none();
        }
        return *this;
    }
    OptionalOsString& operator=(const OptionalOsString& other) {
        if (this != &other) *this = OptionalOsString(other);
        return *this;
    }
    ~OptionalOsString() { reset(); }

    bool is_some() const {
        const void* first_word = nullptr;
        __builtin_memcpy(&first_word, storage_, sizeof first_word);
        return first_word != nullptr;
    }
    bool is_none() const { return !is_some(); }

    // Unchecked access: the caller has tested `is_some()`.
    ffi::OsString& value() { return *std::launder(reinterpret_cast<ffi::OsString*>(storage_)); }
    const ffi::OsString& value() const { return *std::launder(reinterpret_cast<const ffi::OsString*>(storage_)); }

    // The general form.
    Option<ffi::OsString> into_option() && {
        if (is_none()) return None;
        ffi::OsString out(static_cast<ffi::OsString&&>(value()));
        reset();
        return Some(static_cast<ffi::OsString&&>(out));
    }

    friend bool operator==(const OptionalOsString& a, const OptionalOsString& b) {
        if (a.is_some() != b.is_some()) return false;
        return a.is_none() || a.value() == b.value();
    }

private:
    void set_none() { __builtin_memset(storage_, 0, sizeof storage_); }
    void reset() {
        if (is_some()) value().~OsString();
        set_none();
    }

    alignas(ffi::OsString) unsigned char storage_[sizeof(ffi::OsString)];
};

using EnvMap = collections::BTreeMap<ffi::OsString, OptionalOsString, EnvKeyOrder>;

static_assert(sizeof(ffi::OsString) == 24 && sizeof(OptionalOsString) == 24);
static_assert(sizeof(collections::btree::LeafNode<ffi::OsString, OptionalOsString>) == 544);
static_assert(sizeof(collections::btree::InternalNode<ffi::OsString, OptionalOsString>) == 640);

}  // namespace quon::process

// Compiled once, in the library.
extern template class quon::collections::BTreeMap<quon::ffi::OsString, quon::process::OptionalOsString,
                                                  quon::process::EnvKeyOrder>;

namespace quon::fmt {

// `Some("value")` or `None`, as `Option`.
template <>
struct Impl<process::OptionalOsString, Debug> {
    static Result fmt(const process::OptionalOsString& o, Formatter& f) {
        if (o.is_none()) return f.write_str("None");
        return f.debug_tuple("Some").field(o.value()).finish();
    }
};

}  // namespace quon::fmt
