/*
 * Maps the file a library names and hands it to the ELF reader when it starts with the four ELF
 * magic bytes, otherwise to the Mach-O reader, which returns null for anything it cannot parse.
 */
#include "hosted/symbolize/mapping.hpp"

#include "hosted/ffi/os_str.hpp"

namespace quon::symbolize {

Mapping* Mapping::new_(const Library& library) {
    Option<Mmap> map = Mmap::open(path::Path(ffi::OsStr::from_bytes(library.name.as_slice())));
    if (map.is_none()) return nullptr;
    const Slice<const u8> bytes = map.value().bytes();
    const bool is_elf = bytes.len() >= 4 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
    return is_elf ? new_elf_mapping(static_cast<Mmap&&>(map.value()), library)
                  : new_macho_mapping(static_cast<Mmap&&>(map.value()), library);
}

}  // namespace quon::symbolize
