// The C-level allocation entry points the compiler calls by fixed names.
// Each is a single jump to the default system allocator of the hosted layer.
#pragma once

#include "base/core/types.hpp"

extern "C" {
void* __quon_alloc(quon::usize size, quon::usize align);
void __quon_dealloc(void* ptr, quon::usize size, quon::usize align);
void* __quon_realloc(void* ptr, quon::usize old_size, quon::usize align, quon::usize new_size);
void* __quon_alloc_zeroed(quon::usize size, quon::usize align);
[[noreturn]] void __quon_alloc_error_handler(quon::usize size, quon::usize align);

// The defaults behind them, supplied by the hosted layer.
void* __qdl_alloc(quon::usize size, quon::usize align);
void __qdl_dealloc(void* ptr, quon::usize size, quon::usize align);
void* __qdl_realloc(void* ptr, quon::usize old_size, quon::usize align, quon::usize new_size);
void* __qdl_alloc_zeroed(quon::usize size, quon::usize align);
[[noreturn]] void __qg_oom(quon::usize size, quon::usize align);
}
