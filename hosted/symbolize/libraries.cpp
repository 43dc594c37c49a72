#include "hosted/symbolize/libraries.hpp"

#include "hosted/symbolize/elf.hpp"
#include "hosted/sys/unix/compat/dyld_images.hpp"

namespace quon::symbolize {

namespace {

// An ELF image: its `PT_LOAD` segments as stated, biased by the slide.
bool read_elf_image(Slice<const u8> header, Library& lib) {
    Vec<elf::Segment> segments;
    Slice<const u8> build_id;
    if (!elf::read_loaded_image(header, segments, build_id)) return false;
    for (const elf::Segment& s : segments)
        lib.segments.push(LibrarySegment{static_cast<usize>(s.vaddr), static_cast<usize>(s.memsz)});
    lib.build_id.extend_from_slice(build_id);
    return true;
}

}  // namespace

Vec<Library> native_libraries() {
    using namespace sys::unix::compat;
    Vec<Library> out;
    const u32 count = _dyld_image_count();
    for (u32 i = 0; i < count; ++i) {
        const char* name = _dyld_get_image_name(i);
        const void* header = _dyld_get_image_header(i);
        if (name == nullptr || header == nullptr) continue;
        const Slice<const u8> bytes(static_cast<const u8*>(header), image_header_length(i));
        Library lib;
        lib.bias = static_cast<usize>(_dyld_get_image_vmaddr_slide(i));
        if (!read_elf_image(bytes, lib)) continue;
        // An image without segments holds no address; skipping it keeps the
        // lookup from indexing a segment that is not there.
        if (lib.segments.len() == 0) continue;
        usize len = 0;
        while (name[len] != 0) ++len;
        lib.name.extend_from_slice(Slice<const u8>(reinterpret_cast<const u8*>(name), len));
        out.push(static_cast<Library&&>(lib));
    }
    return out;
}

}  // namespace quon::symbolize
