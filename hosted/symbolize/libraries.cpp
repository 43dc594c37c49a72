#include "hosted/symbolize/libraries.hpp"

#include "hosted/symbolize/elf.hpp"
#include "hosted/symbolize/macho.hpp"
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

// A Mach-O image: its segment commands, read within the `header` bytes the
// loader gives. A command list cut short, a command running past its list,
// or a segment command shorter than its minimum skips the image.
bool read_macho_image(Slice<const u8> header, Library& lib) {
    Cursor c(header);
    macho::Header h{};
    h.magic = c.u32_le();
    c.skip(12);
    h.ncmds = c.u32_le();
    h.sizeofcmds = c.u32_le();
    if (c.failed() || (h.magic != macho::MH_MAGIC && h.magic != macho::MH_MAGIC_64)) return false;
    const bool wide = h.magic == macho::MH_MAGIC_64;
    macho::LoadCommands commands(h, header, wide ? macho::HEADER_SIZE_64 : macho::HEADER_SIZE);
    if (commands.out_of_bounds()) return false;
    usize first_text = 0;
    bool have_text = false;
    bool text_at_file_start = false;
    u32 cmd = 0;
    Slice<const u8> command;
    while (commands.next(cmd, command)) {
        if (cmd != macho::LC_SEGMENT && cmd != macho::LC_SEGMENT_64) continue;
        const bool wide_segment = cmd == macho::LC_SEGMENT_64;
        if (command.len() < (wide_segment ? macho::SEGMENT_SIZE_64 : macho::SEGMENT_SIZE)) return false;
        Cursor s(command);
        s.skip(8);
        const Slice<const u8> name = macho::fixed_name(s.bytes(16));
        const u64 vmaddr = wide_segment ? s.u64_le() : s.u32_le();
        const u64 vmsize = wide_segment ? s.u64_le() : s.u32_le();
        const u64 fileoff = wide_segment ? s.u64_le() : s.u32_le();
        const u64 filesize = wide_segment ? s.u64_le() : s.u32_le();
        const bool is_text = name.len() == 6 && name[0] == '_' && name[1] == '_' && name[2] == 'T' && name[3] == 'E' &&
                             name[4] == 'X' && name[5] == 'T';
        if (is_text) {
            if (!have_text) first_text = lib.segments.len();
            have_text = true;
            if (fileoff == 0 && filesize != 0) text_at_file_start = true;
        }
        lib.segments.push(LibrarySegment{static_cast<usize>(vmaddr), static_cast<usize>(vmsize)});
    }
    if (commands.truncated()) return false;
    // The symbol table and the debugging information state addresses from
    // the text segment's start when that segment does not map the file's
    // start: move the segments down and the bias up by as much, so that an
    // address in memory minus the bias is still a stated address. (An image
    // without segments is left out by the caller.)
    if (!text_at_file_start && lib.segments.len() != 0) {
        const usize adjust = lib.segments[first_text].stated_virtual_memory_address;
        for (LibrarySegment& s : lib.segments) s.stated_virtual_memory_address -= adjust;
        lib.bias += adjust;
    }
    return true;
}

bool is_elf(Slice<const u8> header) {
    return header.len() >= 4 && header[0] == 0x7f && header[1] == 'E' && header[2] == 'L' && header[3] == 'F';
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
        if (!(is_elf(bytes) ? read_elf_image(bytes, lib) : read_macho_image(bytes, lib))) continue;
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
