// Stand-ins for the loader's image-list calls.
//
// The originals' contract: images are numbered 0 to `_dyld_image_count()`
// − 1; for each, the path the loader used, the address of its header in
// memory and its slide (the amount added to every address stated in the
// file to give the address in memory). An index past the end gives null
// (name, header) or 0 (slide). The originals follow images loaded or
// unloaded later.
//
// Here the list is one snapshot of the loader's program-header walk, taken
// at the first call and kept for the life of the process (images loaded
// later are not seen). The header is an ELF header: the start of the
// image's first loadable segment, whose file offset is 0. The main program
// is named "/proc/self/exe", which opens the running file even after the
// path was replaced. The vdso has no file: its name is null, so that no
// relative file of its name is ever opened. `image_header_length` (no
// original) bounds what may be read at the header: the first segment's
// size in memory.
//
// Callers serialise the first call (the backtrace lock does).
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"

namespace quon::sys::unix::compat {

u32 _dyld_image_count();
const char* _dyld_get_image_name(u32 index);
const void* _dyld_get_image_header(u32 index);
isize _dyld_get_image_vmaddr_slide(u32 index);
usize image_header_length(u32 index);

// One image as a test puts it in place of the loader's list.
struct ImageForTesting {
    const char* name;
    const void* header;
    usize header_length;
    isize slide;
};

// Replaces the list by `images` (kept by reference: they must outlive their
// use), or restores the loader's snapshot when `images` is empty.
void replace_images_for_testing(Slice<const ImageForTesting> images);

}  // namespace quon::sys::unix::compat
