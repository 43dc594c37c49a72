/*
 * Walks an archive's members in order, checks each header and the extent of its data, works out
 * the member's name from whichever form it is stored in, and compares it with the wanted one. The
 * "//" member is remembered as it is passed, so it must come before the members whose names refer
 * to it. The result is a slice of the archive's own bytes.
 */
#include "hosted/symbolize/macho_archive.hpp"

#include "hosted/symbolize/cursor.hpp"

namespace quon::symbolize::macho {

namespace {

constexpr usize MAGIC_SIZE = 8;
constexpr usize MEMBER_HEADER_SIZE = 60;

bool starts_with(Slice<const u8> s, const char* prefix, usize n) {
    if (s.len() < n) return false;
    for (usize i = 0; i < n; ++i)
        if (s[i] != static_cast<u8>(prefix[i])) return false;
    return true;
}

// A decimal field padded with spaces; false for anything else or an empty
// field.
bool decimal(Slice<const u8> field, u64& out) {
    u64 v = 0;
    usize digits = 0;
    usize i = 0;
    // Digits must come first and spaces may only follow: "1234  " gives 1234, while " 12" is
    // refused.
    for (; i < field.len() && field[i] >= '0' && field[i] <= '9'; ++i, ++digits) v = v * 10 + (field[i] - '0');
    for (; i < field.len(); ++i)
        if (field[i] != ' ') return false;
    out = v;
    return digits != 0;  // at most 10 or 16 digits: no overflow
}

Slice<const u8> trim_right(Slice<const u8> s, u8 pad) {
    usize n = s.len();
    while (n > 0 && s[n - 1] == pad) --n;
    return Slice<const u8>(s.data(), n);
}

// The long name at `offset` in the "//" member: it ends with "/\n" (or a
// lone newline).
Slice<const u8> long_name(Slice<const u8> names, u64 offset) {
    // This also covers a reference met before any "//" member, when `names` is still empty.
    if (offset >= names.len()) return {};
    usize end = static_cast<usize>(offset);
    while (end < names.len() && names[end] != '\n') ++end;
    Slice<const u8> name(names.data() + offset, end - static_cast<usize>(offset));
    if (name.len() != 0 && name[name.len() - 1] == '/') name = Slice<const u8>(name.data(), name.len() - 1);
    return name;
}

}  // namespace

Option<Slice<const u8>> archive_member(Slice<const u8> archive, Slice<const u8> wanted) {
    if (!starts_with(archive, "!<arch>\n", MAGIC_SIZE)) return None;
    Slice<const u8> long_names;
    Cursor c(archive);
    c.seek(MAGIC_SIZE);
    while (c.remaining() >= MEMBER_HEADER_SIZE) {
        const Slice<const u8> header = c.bytes(MEMBER_HEADER_SIZE);
        const Slice<const u8> raw_name(header.data(), 16);
        u64 size = 0;
        // The size field is bytes 48 to 57 of the header, and bytes 58 and 59 close it.
        if (header[58] != '`' || header[59] != '\n' || !decimal(Slice<const u8>(header.data() + 48, 10), size))
            return None;
        Slice<const u8> data;
        if (!sub_slice(archive, c.position(), size, data)) return None;
        c.skip(static_cast<usize>(size));
        // Members start at even offsets, and the padding byte is not counted in `size`: 5 bytes of
        // data take up 6. The last member may lack it.
        if (size % 2 != 0 && c.remaining() != 0) c.skip(1);

        Slice<const u8> name = trim_right(raw_name, ' ');
        u64 number = 0;
        if (starts_with(name, "#1/", 3) && decimal(Slice<const u8>(name.data() + 3, name.len() - 3), number)) {
            // The name is the first `number` bytes of the data, padded with zeros.
            if (number > data.len()) return None;
            name = trim_right(Slice<const u8>(data.data(), static_cast<usize>(number)), 0);
            // The stored size covers name and contents together, so the name is cut off the front.
            data = Slice<const u8>(data.data() + number, data.len() - static_cast<usize>(number));
        } else if (same_bytes(name, Slice<const u8>(reinterpret_cast<const u8*>("//"), 2))) {
            long_names = data;
            continue;
        } else if (name.len() > 1 && name[0] == '/' && decimal(Slice<const u8>(name.data() + 1, name.len() - 1), number)) {
            // A name field of "/42" refers to the text at offset 42 of the long names.
            name = long_name(long_names, number);
        } else if (name.len() > 1 && name[name.len() - 1] == '/') {
            name = Slice<const u8>(name.data(), name.len() - 1);
        }
        if (same_bytes(name, wanted)) return Some(data);
    }
    return None;
}

}  // namespace quon::symbolize::macho
