// The exception object of a panic.
//
// 80 bytes: the 64-byte header the unwinder sees (class, cleanup, six
// private words), then `cause`, the owned payload. The unwinder receives and
// hands back the address of the header, which is the address of the whole
// object. The object lives from `__quon_start_panic` until the catching
// frame's `__quon_panic_cleanup` frees it, or until a foreign runtime that
// caught and ended it calls `exception_cleanup`.
#pragma once

#include "base/core/types.hpp"
#include "base/panic/box_me_up.hpp"
#include "hosted/sys/unix/unwind.hpp"

namespace quon::unwind {

// The bytes "ZUL", 0, "QUON", most significant first.
inline constexpr u64 QUON_EXCEPTION_CLASS = 0x5A554C0051554F4EULL;

struct Exception {
    sys::unix::unwind::ExceptionHeader header;
    PayloadBox cause;
};
static_assert(sizeof(Exception) == 80);
static_assert(alignof(Exception) == 16);
static_assert(__builtin_offsetof(Exception, cause) == 64);

// The cleanup stored in every exception: destroys the payload, frees the
// object, then aborts with "Quon panics must be rethrown". A runtime calls
// it when it ends a panic it caught, instead of passing it on.
void exception_cleanup(sys::unix::unwind::ReasonCode reason, sys::unix::unwind::ExceptionHeader* exception);

// A new exception object carrying `cause`.
[[nodiscard]] Exception* new_exception(PayloadBox cause);

// What `__quon_start_panic` does, inlined into the library's own panic path:
// every frame between the panic and its catch costs the unwinder a lookup
// in each phase. Returns only when raising failed, with the unwinder's code.
[[gnu::always_inline]] inline u32 start_panic(BoxMeUp& payload) {
    Exception* exception = new_exception(payload.take_box());
    return static_cast<u32>(sys::unix::unwind::_Unwind_RaiseException(&exception->header));
}

}  // namespace quon::unwind
