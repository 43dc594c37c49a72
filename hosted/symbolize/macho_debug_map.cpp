// The debug map: the linker leaves the debugging information in the object
// files and records, among the symbol table's debugging entries, which
// object file each function came from. The entries run per source file:
//   SO <source>, OSO <object path>, { FUN <name> <address>, FUN "" <size> }*, SO ""
// (with other debugging entries between them, which are skipped).
#include "base/slice/sort.hpp"
#include "hosted/symbolize/macho.hpp"

namespace quon::symbolize::macho {

namespace {

constexpr u8 N_STAB = 0xe0;
constexpr u8 N_FUN = 0x24;
constexpr u8 N_SO = 0x64;
constexpr u8 N_OSO = 0x66;

}  // namespace

void build_debug_map(Slice<const u8> table, Slice<const u8> strings, Vec<DebugMapEntry>& map,
                     Vec<Slice<const u8>>& objects) {
    constexpr usize NONE = usize(-1);
    usize object = NONE;
    bool pending = false;  // a FUN with a name waits for the one with its size
    DebugMapEntry function{0, 0, {}, 0};
    Cursor e(table);
    while (e.remaining() >= NLIST_SIZE_64) {
        const u32 strx = e.u32_le();
        const u8 type = e.u8_();
        e.skip(1 + 2);
        const u64 value = e.u64_le();
        if ((type & N_STAB) == 0) continue;
        const Slice<const u8> name = string_at(strings, strx);
        switch (type) {
            case N_SO:  // a source file starts or ends: no object file until the next OSO
                object = NONE;
                pending = false;
                break;
            case N_OSO:
                pending = false;
                if (name.len() == 0) {
                    object = NONE;
                    break;
                }
                objects.push(name);
                object = objects.len() - 1;
                break;
            case N_FUN:
                if (object == NONE) break;
                if (name.len() != 0) {
                    function = DebugMapEntry{value, value, name, object};
                    pending = true;
                } else if (pending) {
                    // The size; a range running past the top ends there.
                    function.end = value > ~u64{0} - function.address ? ~u64{0} : function.address + value;
                    map.push(function);
                    pending = false;
                }
                break;
            default:
                break;
        }
    }
    slice::sort_unstable_by(map.as_mut_slice(),
                            [](const DebugMapEntry& a, const DebugMapEntry& b) { return a.address < b.address; });
}

}  // namespace quon::symbolize::macho
