/*
 * Hands out section bytes ready for reading: plain sections as slices of the file, compressed ones
 * inflated into memory owned by the stash. The stash must therefore outlive the returned slices,
 * just as the file's bytes must.
 */
#include "hosted/symbolize/elf_sections.hpp"

#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/zlib.hpp"

namespace quon::symbolize::elf {

namespace {

constexpr u64 SHF_COMPRESSED = 0x800;
constexpr u32 ELFCOMPRESS_ZLIB = 1;
constexpr usize CHDR_SIZE = 24;  // type, reserved, size, alignment
// Deflate cannot expand beyond about 1032 bytes out per byte in; a stated
// size past that (or past the cap) comes from a damaged header.
constexpr u64 MAX_RATIO = 1032;
constexpr u64 MAX_DECOMPRESSED = u64{1} << 30;

[[gnu::cold]] Option<Slice<const u8>> decompress(Slice<const u8> stored, Stash& stash) {
    Cursor c(stored);
    const u32 type = c.u32_le();
    c.skip(4);
    const u64 size = c.u64_le();
    c.skip(8);
    if (c.failed() || type != ELFCOMPRESS_ZLIB) return None;
    // The subtraction cannot wrap: the reads above covered exactly the 24 header bytes and did not
    // fail.
    const Slice<const u8> stream(stored.data() + CHDR_SIZE, stored.len() - CHDR_SIZE);
    if (size == 0) return Some(Slice<const u8>());
    // Checked before allocating, so a damaged size cannot claim a huge buffer. Dividing avoids
    // overflow: a 10-byte stream admits sizes up to 11351, as 11352 / 1032 is 11.
    if (size > MAX_DECOMPRESSED || size / MAX_RATIO > stream.len()) return None;
    Option<Slice<u8>> out = stash.try_allocate_uninit(static_cast<usize>(size));
    if (out.is_none() || !zlib::uncompress_exact(stream, out.value())) return None;
    return Some(Slice<const u8>(out.value().data(), out.value().len()));
}

}  // namespace

Option<Slice<const u8>> section_contents(const Object& o, const Section& s, Stash& stash) {
    Option<Slice<const u8>> stored = o.section_data(s);
    // Empty data goes back as it is, since it has no compression header to read.
    if (stored.is_none() || (s.flags & SHF_COMPRESSED) == 0 || stored.value().len() == 0) return stored;
    return decompress(stored.value(), stash);
}

Slice<const u8> section_or_empty(const Object& o, str name, Stash& stash) {
    const Section* s = o.find_section(name);
    if (s == nullptr) return {};
    Option<Slice<const u8>> contents = section_contents(o, *s, stash);
    return contents.is_some() ? contents.value() : Slice<const u8>();
}

}  // namespace quon::symbolize::elf
