// Thin wrapper over the auxiliary vector: where the kernel put the vdso's
// ELF header in this process. Not a failing call; no fault seam.
#pragma once

#include <elf.h>
#include <sys/auxv.h>

#include "base/core/types.hpp"

namespace quon::sys::unix {

// The address of the vdso's ELF header, or 0 when the process has none.
inline usize vdso_header() { return static_cast<usize>(::getauxval(AT_SYSINFO_EHDR)); }

}  // namespace quon::sys::unix
