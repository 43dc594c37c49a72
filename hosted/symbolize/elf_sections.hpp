// A section's contents as the DWARF reader wants them: compressed sections
// (`SHF_COMPRESSED` with a zlib header) come back decompressed.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"
#include "hosted/symbolize/elf.hpp"
#include "hosted/symbolize/stash.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize::elf {

// The contents of `s`; a compressed one is decompressed into a buffer of
// `stash`. None when the bytes lie outside the file, or the section cannot
// be decompressed (unknown kind, damaged stream, a size that does not match
// or that no stream could reach, no memory, no zlib): it then counts as
// absent.
[[nodiscard]] Option<Slice<const u8>> section_contents(const Object& o, const Section& s, Stash& stash);

// The contents of the first section named `name`, as above; empty when
// there is none or it cannot be read.
[[nodiscard]] Slice<const u8> section_or_empty(const Object& o, str name, Stash& stash);

}  // namespace quon::symbolize::elf

#pragma GCC visibility pop
