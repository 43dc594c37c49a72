// The program's arguments, copied from the loader's count and vector at each
// call, so that nothing needs saving when the program starts.
#pragma once

#include "base/core/types.hpp"
#include "base/iter/size_hint.hpp"
#include "base/option/option.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/ffi/os_str.hpp"

namespace quon::sys::unix::args {

// Copies of the arguments, taken from either end; knows exactly how many
// are left.
class Args {
public:
    explicit Args(Vec<ffi::OsString>&& items)
        : items_(static_cast<Vec<ffi::OsString>&&>(items)), front_(0), back_(items_.len()) {}

    Option<ffi::OsString> next() {
        if (front_ == back_) return None;
        return Some(static_cast<ffi::OsString&&>(items_[front_++]));
    }
    Option<ffi::OsString> next_back() {
        if (front_ == back_) return None;
        return Some(static_cast<ffi::OsString&&>(items_[--back_]));
    }
    usize len() const { return back_ - front_; }
    iter::SizeHint size_hint() const { return iter::exact_size(len()); }
    // The arguments not yet taken.
    Slice<const ffi::OsString> as_slice() const { return Slice<const ffi::OsString>(items_.data() + front_, len()); }

private:
    Vec<ffi::OsString> items_;  // those outside [front_, back_) have been moved out
    usize front_;
    usize back_;
};

// Each of the count strings of the argument vector, copied up to its 0 byte,
// in order. The list ends early at a null entry: a program may shorten its
// vector in place (argument parsers move the null terminator down over the
// options they consume, leaving the count as it was), and the strings past
// it are no longer arguments. A null vector gives none.
[[nodiscard]] Args args();

}  // namespace quon::sys::unix::args
