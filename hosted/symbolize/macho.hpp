// The Mach-O reader: what symbolication needs of a Mach-O file: the 64-bit
// header (found in a thin file or in the x86-64 slice of a fat one), the
// load commands, the UUID, the debugging sections, the symbol table and the
// debug map built from its debugging entries. Bytes are only ever read
// through `Cursor`; a damaged file gives less, never a read outside it.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/symbolize/cursor.hpp"

// The readers are the library's own business: none of their symbols is
// exported.
#pragma GCC visibility push(hidden)

namespace quon::symbolize::macho {

// Magics as read from the first four bytes in this machine's (little-endian)
// order.
constexpr u32 MH_MAGIC = 0xfeedface;
constexpr u32 MH_CIGAM = 0xcefaedfe;
constexpr u32 MH_MAGIC_64 = 0xfeedfacf;
constexpr u32 MH_CIGAM_64 = 0xcffaedfe;
constexpr u32 FAT_MAGIC = 0xcafebabe;
constexpr u32 FAT_CIGAM = 0xbebafeca;
constexpr u32 FAT_MAGIC_64 = 0xcafebabf;
constexpr u32 FAT_CIGAM_64 = 0xbfbafeca;
constexpr u32 CPU_TYPE_X86_64 = 0x01000007;

constexpr u32 MH_OBJECT = 1;
constexpr u32 LC_SEGMENT = 0x1;
constexpr u32 LC_SYMTAB = 0x2;
constexpr u32 LC_SEGMENT_64 = 0x19;
constexpr u32 LC_UUID = 0x1b;

constexpr usize HEADER_SIZE = 28;     // 32-bit header
constexpr usize HEADER_SIZE_64 = 32;  // 64-bit header (one reserved word more)
constexpr usize SEGMENT_SIZE = 56;
constexpr usize SEGMENT_SIZE_64 = 72;
constexpr usize SECTION_SIZE_64 = 80;
constexpr usize SYMTAB_SIZE = 24;
constexpr usize NLIST_SIZE_64 = 16;

struct Header {
    u32 magic;
    u32 cputype;
    u32 cpusubtype;
    u32 filetype;
    u32 ncmds;
    u32 sizeofcmds;
    u32 flags;
};

// A header and the bytes of the image it starts (the whole file, or one
// slice of a fat file); every offset in the image is relative to `data`.
struct Image {
    Header header;
    Slice<const u8> data;
};

// The 64-bit image in `bytes`: a thin file itself, or the first x86-64
// slice of a fat file (32- or 64-bit fat header). None when there is none,
// when the slice lies outside `bytes`, or when the image is shorter than a
// 64-bit header or does not start with a 64-bit magic (of either order).
[[nodiscard]] Option<Image> find_header(Slice<const u8> bytes);

// The header as this machine reads it (64-bit, little-endian).
[[nodiscard]] inline bool is_native(const Header& h) { return h.magic == MH_MAGIC_64; }

// The load commands of a native 64-bit image, in order. The walk stops at
// the end of `ncmds` commands or of `sizeofcmds` bytes, and at a command
// that does not fit: shorter than 8 bytes (its size 0 included) or running
// past the commands' bytes. `truncated()` then tells the two apart.
class LoadCommands {
public:
    // The commands start after a header of `header_size` bytes.
    LoadCommands(const Header& header, Slice<const u8> data, usize header_size);

    // The next command's type and its bytes (header included).
    [[nodiscard]] bool next(u32& cmd, Slice<const u8>& command);
    // True when the walk stopped before `ncmds` commands.
    [[nodiscard]] bool truncated() const { return truncated_; }
    // True when `sizeofcmds` bytes do not follow the header.
    [[nodiscard]] bool out_of_bounds() const { return out_of_bounds_; }

private:
    Cursor commands_;
    u32 left_;
    bool truncated_ = false;
    bool out_of_bounds_ = false;
};

// The 16 bytes of the image's `LC_UUID` command; none without one.
[[nodiscard]] Option<Slice<const u8>> uuid(const Image& image);

// The name in a fixed 16-byte field: up to its first 0 byte.
[[nodiscard]] Slice<const u8> fixed_name(Slice<const u8> field);

struct Section {
    Slice<const u8> name;  // up to the first 0 of its 16 bytes
    u32 flags;             // the low byte is the section type
    u32 offset;
    u64 size;
};

struct Symbol {
    Slice<const u8> name;
    u64 address;
};

// One function of the debug map: its range in the image, its symbol name,
// and the object file (an index into `Object::object_paths`) it came from.
struct DebugMapEntry {
    u64 address;
    u64 end;
    Slice<const u8> name;
    usize object;
};

class Object {
public:
    // Reads a native 64-bit image (`image.data` holds it from its header
    // on). None when the load commands do not lie inside the data, a
    // segment or symbol-table command is shorter than its minimum, or the
    // symbol table or its strings lie outside the data.
    [[nodiscard]] static Option<Object> parse(const Image& image);

    // The bytes of the debugging section `name` (".debug_info" finds
    // "__debug_info"); zero-fill sections are empty. None when there is no
    // such section or its bytes lie outside the data.
    [[nodiscard]] Option<Slice<const u8>> section(str name) const;

    // The entry with the greatest address not above `address` (only for an
    // image; an object file's symbols are sorted by name).
    [[nodiscard]] Option<Slice<const u8>> search_symtab(u64 address) const;
    // The address of the symbol named exactly `name` (object files only).
    [[nodiscard]] Option<u64> symbol_address(Slice<const u8> name) const;

    // The debug-map function holding `address`; null when none does.
    [[nodiscard]] const DebugMapEntry* search_debug_map(u64 address) const;
    [[nodiscard]] Slice<const Slice<const u8>> object_paths() const { return objects_.as_slice(); }

    [[nodiscard]] bool is_object() const { return syms_sort_by_name_; }
    [[nodiscard]] Slice<const Symbol> symbols() const { return syms_.as_slice(); }
    [[nodiscard]] Slice<const DebugMapEntry> debug_map() const { return map_.as_slice(); }

private:
    Object() = default;
    [[nodiscard]] bool read_symtab(Slice<const u8> command, bool is_object);

    Slice<const u8> data_;
    bool has_dwarf_ = false;
    Vec<Section> dwarf_;
    Vec<Symbol> syms_;
    bool syms_sort_by_name_ = false;
    Vec<DebugMapEntry> map_;        // sorted by address
    Vec<Slice<const u8>> objects_;  // the debug map's object file paths
};

// Builds the debug map from the symbol table's debugging entries (`table`:
// the 16-byte entries, `strings`: the string table). `map` comes out sorted
// by address.
void build_debug_map(Slice<const u8> table, Slice<const u8> strings, Vec<DebugMapEntry>& map,
                     Vec<Slice<const u8>>& objects);

// The name of a symbol-table entry: the string at `index`, ending at its 0
// or at the table's end; empty when the index lies past the table.
[[nodiscard]] Slice<const u8> string_at(Slice<const u8> strings, u32 index);

}  // namespace quon::symbolize::macho

#pragma GCC visibility pop
