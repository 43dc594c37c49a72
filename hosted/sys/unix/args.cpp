/*
 * Copies the loader's argument strings into an owned list, which the returned Args then hands out
 * from either end.
 */
#include "hosted/sys/unix/args.hpp"

#include "hosted/sys/unix/compat/ns_args.hpp"

namespace quon::sys::unix::args {

Args args() {
    const int count = *compat::_NSGetArgc();
    char** const vector = *compat::_NSGetArgv();
    Vec<ffi::OsString> items;
    if (vector == nullptr || count <= 0) return Args(static_cast<Vec<ffi::OsString>&&>(items));
    // The count is positive here, so the cast cannot wrap; an early null only leaves spare
    // capacity.
    items.reserve_exact(static_cast<usize>(count));
    for (int i = 0; i < count && vector[i] != nullptr; ++i) {
        const u8* bytes = reinterpret_cast<const u8*>(vector[i]);
        // An empty argument still adds an item, of length 0.
        items.push(ffi::OsString::from_vec(Vec<u8>::from_slice(Slice<const u8>(bytes, __builtin_strlen(vector[i])))));
    }
    return Args(static_cast<Vec<ffi::OsString>&&>(items));
}

}  // namespace quon::sys::unix::args
