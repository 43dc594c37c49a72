// The system unwinder: the two-phase, table-driven unwinding interface of
// the Itanium C++ ABI, as the platform's unwinding library provides it.
//
// Only the calls and types the panic runtime needs are declared here, under
// their ABI names with this library's own spelling of the types. The
// declarations have C linkage, so they are the platform's functions; a file
// that sees the platform's own unwinding header must not include this one.
//
// The exception header the unwinder sees is laid out as the runtime's
// exception object expects: class, cleanup, then six private words. The
// platform's own header here is 32 bytes (two private words, at offsets 16
// and 24) and 16-byte aligned; the larger header contains it, and it is
// given the same 16-byte alignment, since code that views it as the
// platform's type may assume that.
#pragma once

#include "base/core/types.hpp"

namespace quon::sys::unix::unwind {

// `_Unwind_Reason_Code`: what the unwinder and a personality routine tell
// each other. The values are fixed by the ABI.
enum class ReasonCode : int {
    _URC_NO_REASON = 0,
    _URC_FOREIGN_EXCEPTION_CAUGHT = 1,
    _URC_FATAL_PHASE2_ERROR = 2,
    _URC_FATAL_PHASE1_ERROR = 3,
    _URC_NORMAL_STOP = 4,
    _URC_END_OF_STACK = 5,
    _URC_HANDLER_FOUND = 6,
    _URC_INSTALL_CONTEXT = 7,
    _URC_CONTINUE_UNWIND = 8,
    _URC_FAILURE = 9,
};

// `_Unwind_Action`: the bits a personality routine is called with.
using Action = int;
inline constexpr Action _UA_SEARCH_PHASE = 1;
inline constexpr Action _UA_CLEANUP_PHASE = 2;
inline constexpr Action _UA_HANDLER_FRAME = 4;
inline constexpr Action _UA_FORCE_UNWIND = 8;
inline constexpr Action _UA_END_OF_STACK = 16;

struct ExceptionHeader;

// Called by whichever runtime discards an exception it caught: `reason` is
// `_URC_FOREIGN_EXCEPTION_CAUGHT` when a foreign runtime ended it.
using CleanupFn = void (*)(ReasonCode reason, ExceptionHeader* exception);

// `_Unwind_Exception`, with room for six private words.
struct alignas(16) ExceptionHeader {
    u64 exception_class;
    CleanupFn exception_cleanup;
    usize private_words[6];  // zero at creation; the unwinder's between the phases
};
static_assert(sizeof(ExceptionHeader) == 64);

// `_Unwind_Context`: the unwinder's view of one frame, valid only during a
// call of a personality routine.
struct Context;

// The index of the landing-pad data registers (rax and rdx on x86-64).
inline constexpr int DATA_REGISTER_0 = 0;
inline constexpr int DATA_REGISTER_1 = 1;

extern "C" {
// Raises `exception`; returns only when raising failed.
ReasonCode _Unwind_RaiseException(ExceptionHeader* exception);
// Runs the exception's own cleanup function with `_URC_FOREIGN_EXCEPTION_CAUGHT`.
void _Unwind_DeleteException(ExceptionHeader* exception);
// Continues unwinding from a cleanup landing pad.
[[noreturn]] void _Unwind_Resume(ExceptionHeader* exception);

// The frame's language-specific data area, or null.
const void* _Unwind_GetLanguageSpecificData(Context* context);
// The frame's instruction address; `*before` is set to 1 when it already
// points at the interrupted instruction (a frame a signal interrupted).
usize _Unwind_GetIPInfo(Context* context, int* before);
// The start of the frame's function.
usize _Unwind_GetRegionStart(Context* context);
usize _Unwind_GetTextRelBase(Context* context);
usize _Unwind_GetDataRelBase(Context* context);
void _Unwind_SetGR(Context* context, int index, usize value);
void _Unwind_SetIP(Context* context, usize value);
}

}  // namespace quon::sys::unix::unwind
