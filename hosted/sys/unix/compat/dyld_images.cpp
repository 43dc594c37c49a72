/*
 * Numbers the ELF images loaded in the process and answers queries about them by index. Each query
 * goes through images(), which has the loader walk its list on first use and then keeps returning
 * that stored result, unless a replacement list is in force. add_image is the callback of that
 * walk and appends to the snapshot one image at a time. The snapshot is never rebuilt, so an index
 * into it keeps its meaning between calls.
 */
#include "hosted/sys/unix/compat/dyld_images.hpp"

#include <link.h>

#include "heap/vec/vec.hpp"
#include "hosted/sys/unix/calls/auxv.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix::compat {

namespace {

struct Snapshot {
    Vec<ImageForTesting> images;
    Vec<Vec<u8>> names;  // owned copies; `images[i].name` points into these
};

Snapshot* SNAPSHOT = nullptr;
Slice<const ImageForTesting> REPLACED;
bool IS_REPLACED = false;

int add_image(dl_phdr_info* info, usize, void* argument) {
    Snapshot& s = *static_cast<Snapshot*>(argument);
    const ElfW(Phdr)* first = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            first = &info->dlpi_phdr[i];
            break;
        }
    }
    // The ELF header lies at the segment's start only if the segment begins at file offset 0, so
    // other images are skipped. Returning 0 lets the walk go on; a nonzero value would end it.
    if (first == nullptr || first->p_offset != 0) return 0;
    // For example, dlpi_addr 0 and p_vaddr 0x400000 give a header at 0x400000 with slide 0.
    const usize header = info->dlpi_addr + first->p_vaddr;
    const char* name = info->dlpi_name;
    if (header == vdso_header()) {
        name = nullptr;
    } else if (name == nullptr || name[0] == 0) {
        name = "/proc/self/exe";
    }
    if (name != nullptr) {
        usize len = 0;
        while (name[len] != 0) ++len;
        Vec<u8> copy = Vec<u8>::with_capacity(len + 1);
        copy.extend_from_slice(Slice<const u8>(reinterpret_cast<const u8*>(name), len + 1));
        s.names.push(static_cast<Vec<u8>&&>(copy));
    }
    // The name starts as null and is set below from the newest copy. An image without a name adds
    // nothing to `names`, so the indices of the two lists can differ.
    s.images.push(ImageForTesting{nullptr, reinterpret_cast<const void*>(header), static_cast<usize>(first->p_memsz),
                                  static_cast<isize>(info->dlpi_addr)});
    if (name != nullptr)
        s.images[s.images.len() - 1].name = reinterpret_cast<const char*>(s.names[s.names.len() - 1].data());
    return 0;
}

Slice<const ImageForTesting> images() {
    if (IS_REPLACED) return REPLACED;
    if (SNAPSHOT == nullptr) {
        SNAPSHOT = new Snapshot();  // kept to the end of the process
            // Each name is a buffer of its own: growing `names` moves no name.
        if (fault::Verdict v = fault::before(fault::Call::DlIteratePhdr); v.error == 0) {
            ::dl_iterate_phdr(&add_image, SNAPSHOT);
        }
    }
    return SNAPSHOT->images.as_slice();
}

}  // namespace

u32 _dyld_image_count() { return static_cast<u32>(images().len()); }

const char* _dyld_get_image_name(u32 index) {
    Slice<const ImageForTesting> list = images();
    return index < list.len() ? list[index].name : nullptr;
}

const void* _dyld_get_image_header(u32 index) {
    Slice<const ImageForTesting> list = images();
    return index < list.len() ? list[index].header : nullptr;
}

isize _dyld_get_image_vmaddr_slide(u32 index) {
    Slice<const ImageForTesting> list = images();
    return index < list.len() ? list[index].slide : 0;
}

usize image_header_length(u32 index) {
    Slice<const ImageForTesting> list = images();
    return index < list.len() ? list[index].header_length : 0;
}

void replace_images_for_testing(Slice<const ImageForTesting> list) {
    // The snapshot is left untouched, so an empty list brings it back into use.
    REPLACED = list;
    IS_REPLACED = list.len() != 0;
}

}  // namespace quon::sys::unix::compat
