/*
 * Hands out the program's arguments from either end, as text, and formats those still left for
 * Debug. Args draws each item from its inner iterator and converts it only when it is taken.
 */
#include "hosted/env/args.hpp"

#include "base/fmt/builders.hpp"

namespace quon::env {

namespace {

// The caller must have checked that arg holds a value. An argument that into_string() refuses ends
// in unwrap(), not in None, so None from the iterators means only that they are exhausted.
String to_text(Option<ffi::OsString>&& arg) {
    return static_cast<ffi::OsString&&>(arg.value()).into_string().unwrap();
}

}  // namespace

Option<String> Args::next() {
    Option<ffi::OsString> arg = inner_.next();
    if (arg.is_none()) return None;
    return Some(to_text(static_cast<Option<ffi::OsString>&&>(arg)));
}

Option<String> Args::next_back() {
    Option<ffi::OsString> arg = inner_.next_back();
    if (arg.is_none()) return None;
    return Some(to_text(static_cast<Option<ffi::OsString>&&>(arg)));
}

ArgsOs args_os() { return ArgsOs(sys::unix::args::args()); }

Args args() { return Args(args_os()); }

}  // namespace quon::env

namespace quon::fmt {

namespace {

// The arguments not yet taken, as a list of byte-string Debug forms.
struct Remaining {
    Slice<const ffi::OsString> items;
};

}  // namespace

// Must stay ahead of the two formatters below, which use it through field().
template <>
struct Impl<Remaining, Debug> {
    static Result fmt(const Remaining& r, Formatter& f) { return f.debug_list().entries(r.items).finish(); }
};

Result Impl<env::ArgsOs, Debug>::fmt(const env::ArgsOs& a, Formatter& f) {
    return f.debug_struct("ArgsOs").field("inner", Remaining{a.remaining()}).finish();
}

Result Impl<env::Args, Debug>::fmt(const env::Args& a, Formatter& f) {
    return f.debug_struct("Args").field("inner", Remaining{a.remaining()}).finish();
}

}  // namespace quon::fmt
