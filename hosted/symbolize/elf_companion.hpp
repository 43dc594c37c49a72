// The debugging companion of an ELF image: the file that a stripped image's
// symbols and debugging sections were moved to, found under the debug root
// by the image's build-id.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "hosted/symbolize/elf.hpp"
#include "hosted/symbolize/mmap.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize::elf {

struct Companion {
    Mmap map;
    Object object;  // borrows from `map`
};

// The companion "<root>/.build-id/<2 hex digits>/<the rest>.debug" of an
// image with build-id `build_id`. None when the build-id is too short to
// name one, the file cannot be mapped or parsed, or it carries another
// build-id (it belongs to another build).
[[nodiscard]] Option<Companion> open_companion(Slice<const u8> build_id);

// Replaces the debug root ("/usr/lib/debug"); null restores it. The text is
// kept by pointer and must outlive its use.
void set_debug_root_for_testing(const char* root);

}  // namespace quon::symbolize::elf

#pragma GCC visibility pop
