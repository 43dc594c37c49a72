// The loaded images as the loader lists them: for each, the path it was
// loaded from, its segments as the file states them, and the bias that
// turns a stated address into an address in memory.
#pragma once

#include "base/core/types.hpp"
#include "heap/vec/vec.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize {

struct LibrarySegment {
    usize stated_virtual_memory_address;
    usize len;
};

struct Library {
    Vec<u8> name;
    Vec<LibrarySegment> segments;
    usize bias;
    Vec<u8> build_id;  // of the loaded image (ELF); empty when unknown
};

// The loaded images, read from the loader's image list. Images whose
// header cannot be read, or that have no segment, are left out.
[[nodiscard]] Vec<Library> native_libraries();

}  // namespace quon::symbolize

#pragma GCC visibility pop
