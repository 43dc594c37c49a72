// Reading a frame's language-specific data area (LSDA): the call-site table
// that compilers emit into `.gcc_except_table`, and the DWARF
// exception-header pointer encodings its fields use.
//
// The table is read in place, front to back, with unaligned little-endian
// loads; nothing is copied or allocated. Types are not analysed: a
// call-site record with a non-zero action catches whatever is thrown.
//
// LSDA layout:
//     u8       landing-pad base encoding (0xFF: the function's start)
//     encoded  landing-pad base, when present
//     u8       type-table encoding (0xFF: no type table)
//     uleb128  type-table offset, when present
//     u8       call-site encoding
//     uleb128  call-site table length in bytes
//     records  start, length, landing pad (each in the call-site
//              encoding, relative to the function's start), action (uleb128)
#pragma once

#include "base/core/types.hpp"
#include "base/result/result.hpp"

namespace quon::unwind {

// The pointer encodings: the low four bits give the value's format, bits
// 4-6 what it is relative to, bit 7 an extra indirection.
inline constexpr u8 DW_EH_PE_omit = 0xFF;
inline constexpr u8 DW_EH_PE_absptr = 0x00;
inline constexpr u8 DW_EH_PE_uleb128 = 0x01;
inline constexpr u8 DW_EH_PE_udata2 = 0x02;
inline constexpr u8 DW_EH_PE_udata4 = 0x03;
inline constexpr u8 DW_EH_PE_udata8 = 0x04;
inline constexpr u8 DW_EH_PE_sleb128 = 0x09;
inline constexpr u8 DW_EH_PE_sdata2 = 0x0A;
inline constexpr u8 DW_EH_PE_sdata4 = 0x0B;
inline constexpr u8 DW_EH_PE_sdata8 = 0x0C;
inline constexpr u8 DW_EH_PE_pcrel = 0x10;
inline constexpr u8 DW_EH_PE_textrel = 0x20;
inline constexpr u8 DW_EH_PE_datarel = 0x30;
inline constexpr u8 DW_EH_PE_funcrel = 0x40;
// A whole-byte encoding of its own: an absolute 64-bit value at the next
// 8-byte boundary.
inline constexpr u8 DW_EH_PE_aligned = 0x50;
inline constexpr u8 DW_EH_PE_indirect = 0x80;

// What the lookup of one frame needs besides the table. The two bases are
// asked for only when an encoding refers to them.
struct UnwindFrameInfo {
    usize ip;          // the instruction looked up: inside the call, not behind it
    usize func_start;  // start of the frame's function
    const void* context;
    usize (*text_start)(const void* context);  // base of `DW_EH_PE_textrel`
    usize (*data_start)(const void* context);  // base of `DW_EH_PE_datarel`

    [[nodiscard]] usize get_text_start() const { return text_start(context); }
    [[nodiscard]] usize get_data_start() const { return data_start(context); }
};

// What the table says about the frame at `ip`.
struct LsdaAction {
    enum class Kind : u8 { NoAction = 0, Cleanup = 1, Catch = 2, Terminate = 3 };

    static LsdaAction no_action() { return {Kind::NoAction, 0}; }
    static LsdaAction cleanup(usize pad) { return {Kind::Cleanup, pad}; }
    static LsdaAction catch_(usize pad) { return {Kind::Catch, pad}; }
    static LsdaAction terminate() { return {Kind::Terminate, 0}; }

    friend bool operator==(const LsdaAction&, const LsdaAction&) = default;

    Kind kind;
    usize landing_pad;  // for `Cleanup` and `Catch`; 0 otherwise
};

// The table could not be read: an absent or unknown encoding where a value
// was needed, or a function-relative value without a function start.
struct LsdaError {
    friend bool operator==(LsdaError, LsdaError) { return true; }
};

// A cursor over the table's bytes.
class DwarfReader {
public:
    explicit DwarfReader(const u8* ptr) : ptr_(ptr) {}

    [[nodiscard]] const u8* position() const { return ptr_; }

    template <class T>
    T read() {
        T value;
        mem::copy(&value, ptr_, sizeof(T));
        ptr_ += sizeof(T);
        return value;
    }
    u64 read_uleb128();
    // Sign-extended from bit 6 of the last byte when fewer than 64 bits were read.
    i64 read_sleb128();
    // Moves to the next multiple of `align` (a power of two) in the address space.
    void align_to(usize align);

private:
    const u8* ptr_;
};

// Reads one value in `encoding` and resolves it against its base.
[[nodiscard]] Result<usize, LsdaError> read_encoded_pointer(DwarfReader& reader, const UnwindFrameInfo& info,
                                                            u8 encoding);

// The action of the call-site record that covers `info.ip`. A null table, an
// ip before the first record, between records or past the last one gives
// `NoAction`; so does a covering record whose landing pad is 0.
[[nodiscard]] Result<LsdaAction, LsdaError> find_eh_action(const u8* lsda, const UnwindFrameInfo& info);

}  // namespace quon::unwind
