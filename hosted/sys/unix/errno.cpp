// The error-number accessor, in a file of its own: the C library's `errno`
// macro must not be seen where a function of that name is defined.
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/os.hpp"

#pragma push_macro("errno")
#undef errno

namespace quon::sys::unix {

i32 errno() { return *compat::__error(); }

}  // namespace quon::sys::unix

#pragma pop_macro("errno")
