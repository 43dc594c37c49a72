// The process-wide hook slot and its lock, shared by the hook functions and
// the panic core.
#pragma once

#include <atomic>

#include "base/panic/panic_info.hpp"
#include "hosted/panic/hook.hpp"
#include "hosted/sys_common/rwlock.hpp"

namespace quon::panicking {

// The custom hook, or nothing (object null) for the default hook. Read under
// `HOOK_LOCK` held for reading, written under it held for writing.
struct HookSlot {
    void* object;
    const panic::Hook::VTable* vtable;
};

extern sys_common::StaticRWLock HOOK_LOCK;
extern HookSlot HOOK;

// Cleared by the first panic that writes the backtrace note.
extern std::atomic<bool> FIRST_PANIC;

// Runs the custom hook, or the default one. The caller holds `HOOK_LOCK`
// for reading.
void run_hook(const PanicInfo& info);

}  // namespace quon::panicking
