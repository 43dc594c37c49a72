// Reading the call-site tables: every pointer encoding against hand-written
// bytes, the lookup of an ip before, inside, between and past the records,
// the tables' optional parts, and the unreadable tables; the reason codes'
// names and the exception object's layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hosted/unwind/entry.hpp"
#include "hosted/unwind/exception.hpp"
#include "hosted/unwind/lsda.hpp"
#include "hosted/unwind/reason_code.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using namespace unwind;
using sys::unix::unwind::ReasonCode;

// The three bases differ from one another, so a value relative to the wrong one cannot pass by
// chance.
constexpr usize FUNC = 0x400000;
constexpr usize TEXT_BASE = 0x7000;
constexpr usize DATA_BASE = 0x9000;

// The callbacks ignore the context argument, which is why frame can pass a null pointer for it.
usize text_base(const void*) { return TEXT_BASE; }
usize data_base(const void*) { return DATA_BASE; }

// A func_start of 0 stands for a frame whose function start is unknown; function-relative values
// must then fail.
UnwindFrameInfo frame(usize ip, usize func_start = FUNC) {
    return UnwindFrameInfo{ip, func_start, nullptr, &text_base, &data_base};
}

// 16-aligned storage for the bytes under test, so that an offset into it
// has a known distance to the next 8-byte boundary.
struct Bytes {
    alignas(16) u8 data[64] = {};
    // The bytes are copied unchecked, so offset plus size must stay within 64; the largest case
    // here uses 3 + 13 = 16. Since at points into the object's own buffer, a copied Bytes would
    // still point into the original.
    Bytes(usize offset, std::vector<u8> bytes) : at(data + offset) { std::memcpy(at, bytes.data(), bytes.size()); }
    u8* at;
};

// This copies the host's own representation, so the bytes are little-endian only on a
// little-endian machine.
std::vector<u8> le64(u64 v) {
    std::vector<u8> out(8);
    std::memcpy(out.data(), &v, 8);
    return out;
}

struct PointerCase {
    const char* name;
    u8 encoding;
    std::vector<u8> bytes;
    usize offset;       // where the bytes sit in the aligned buffer
    // When set, value and consumed are not looked at.
    bool fails;
    u64 value;          // expected, before a pc-relative base is added
    bool plus_address;  // the address of the value is added (pcrel)
    // Counted from the start of the bytes and including any padding skipped for alignment.
    usize consumed;
    usize func_start = FUNC;
};

TEST(ReadEncodedPointer, EveryFormatAndBase) {
    // The low four bits of an encoding choose the format, the next three the base, and 0x80 an
    // extra load. For the three-byte unsigned case, 0x65 + (0x0E << 7) + (0x26 << 14) = 624485.
    // The signed one sums to 1973696, and its set sign bit takes off 2^21, leaving -123456. The
    // aligned case starts at offset 3, so 5 bytes of padding and 8 of value make 13.
    const std::vector<PointerCase> cases = {
        {"absptr is 64 bits", 0x00, le64(0x1122334455667788), 0, false, 0x1122334455667788, false, 8},
        {"uleb128 of three bytes", 0x01, {0xE5, 0x8E, 0x26}, 0, false, 624485, false, 3},
        {"udata2", 0x02, {0x34, 0x12}, 1, false, 0x1234, false, 2},
        {"udata4, unaligned", 0x03, {0x78, 0x56, 0x34, 0x12}, 3, false, 0x12345678, false, 4},
        {"udata8", 0x04, le64(0xFFFFFFFFFFFFFFFE), 5, false, 0xFFFFFFFFFFFFFFFE, false, 8},
        {"sleb128 minus one", 0x09, {0x7F}, 0, false, ~u64{0}, false, 1},
        {"sleb128 positive with bit 6 clear", 0x09, {0x3F}, 0, false, 63, false, 1},
        {"sleb128 of three bytes, negative", 0x09, {0xC0, 0xBB, 0x78}, 0, false, static_cast<u64>(-123456), false, 3},
        {"sdata2 sign-extends", 0x0A, {0xFE, 0xFF}, 0, false, static_cast<u64>(-2), false, 2},
        {"sdata4 sign-extends", 0x0B, {0x00, 0x00, 0x00, 0x80}, 0, false, 0xFFFFFFFF80000000, false, 4},
        {"sdata8", 0x0C, le64(static_cast<u64>(-5)), 0, false, static_cast<u64>(-5), false, 8},
        {"textrel adds the text base", 0x22, {0x10, 0x00}, 0, false, TEXT_BASE + 0x10, false, 2},
        {"datarel adds the data base", 0x33, {0x20, 0, 0, 0}, 0, false, DATA_BASE + 0x20, false, 4},
        {"funcrel adds the function start", 0x41, {0x7F}, 0, false, FUNC + 0x7F, false, 1},
        {"funcrel without a function start", 0x41, {0x7F}, 0, true, 0, false, 0, 0},
        {"pcrel adds the value's address", 0x1B, {0xF0, 0xFF, 0xFF, 0xFF}, 4, false, static_cast<u64>(-16), true, 4},
        {"pcrel wraps around", 0x14, le64(~u64{0}), 0, false, ~u64{0}, true, 8},
        {"aligned skips to the next 8-byte boundary", 0x50, {0, 0, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11},
         3, false, 0x1122334455667788, false, 13},
        {"aligned on a boundary reads at once", 0x50, le64(42), 8, false, 42, false, 8},
        {"omit", 0xFF, {0, 0, 0, 0}, 0, true, 0, false, 0},
        {"base 0x50 with a format", 0x53, {0, 0, 0, 0}, 0, true, 0, false, 0},
        {"base 0x60", 0x63, {0, 0, 0, 0}, 0, true, 0, false, 0},
        {"base 0x70", 0x73, {0, 0, 0, 0}, 0, true, 0, false, 0},
    };
    for (const PointerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b(c.offset, c.bytes);
        DwarfReader reader(b.at);
        const Result<usize, LsdaError> r = read_encoded_pointer(reader, frame(0, c.func_start), c.encoding);
        ASSERT_EQ(r.is_err(), c.fails);
        // After a failure there is no value to compare, and the reader's position is left
        // unchecked.
        if (c.fails) continue;
        // The buffer's address is known only at run time, so it is added here. The sum is unsigned
        // and may wrap: all ones plus the address is the address minus 1.
        const u64 expected = c.value + (c.plus_address ? reinterpret_cast<usize>(b.at) : 0);
        EXPECT_EQ(r.value(), expected);
        EXPECT_EQ(static_cast<usize>(reader.position() - b.at), c.consumed);
    }
}

TEST(ReadEncodedPointer, UnknownFormatsFailUnderEveryBase) {
    // These are the format numbers that no case above decodes. Base 0x50 is left out because it
    // accepts no format other than 0, as the table above shows.
    for (u8 format : {0x05, 0x06, 0x07, 0x08, 0x0D, 0x0E, 0x0F})
        for (u8 base : {0x00, 0x10, 0x20, 0x30, 0x40}) {
            Bytes b(0, le64(1));
            DwarfReader reader(b.at);
            EXPECT_TRUE(read_encoded_pointer(reader, frame(0), static_cast<u8>(base | format)).is_err())
                << int(base | format);
        }
}

TEST(ReadEncodedPointer, IndirectLoadsTheWordAtTheAddress) {
    // Static storage keeps the word near the static buffer below, so that their distance can fit
    // in 32 bits.
    static const u64 target = 0xCAFEF00DDEADBEEF;
    // Absolute address of the word.
    Bytes absolute(0, le64(reinterpret_cast<usize>(&target)));
    DwarfReader r1(absolute.at);
    EXPECT_EQ(read_encoded_pointer(r1, frame(0), 0x80).value(), target);
    // The usual form: indirect, pc-relative, signed 32 bits (the value sits
    // in static storage too, within reach of the word).
    static Bytes relative(0, {0, 0, 0, 0});
    // The distance is measured from the encoded value itself, because that address is what a
    // pc-relative read adds back.
    const i64 distance = reinterpret_cast<const u8*>(&target) - relative.at;
    // This guards the narrowing on the next line; a truncated distance would make the reader load
    // from an unrelated address.
    ASSERT_TRUE(distance >= INT32_MIN && distance <= INT32_MAX);
    const i32 d32 = static_cast<i32>(distance);
    // The bytes are filled in only now, since the distance depends on where the buffer itself was
    // placed.
    std::memcpy(relative.at, &d32, 4);
    DwarfReader r2(relative.at);
    // 0x9B combines the extra load 0x80, the pc-relative base 0x10 and the signed 32-bit format
    // 0x0B.
    EXPECT_EQ(read_encoded_pointer(r2, frame(0), 0x9B).value(), target);
}

// A table: the header bytes, then the call-site records.
struct LsdaCase {
    const char* name;
    std::vector<u8> lsda;
    usize ip;  // relative to FUNC
    bool fails;
    // Compared only when fails is false; the failing rows carry a no-action placeholder.
    LsdaAction expected;
};

// Landing-pad base omitted, no type table, ULEB128 call sites:
//   [0x10, 0x20) pad 0x40 action 0 (cleanup)
//   [0x30, 0x38) pad 0x50 action 1 (catch)
//   [0x38, 0x40) pad 0 action 1 (nothing)
const std::vector<u8> RECORDS = {0x10, 0x10, 0x40, 0x00, 0x30, 0x08, 0x50, 0x01, 0x38, 0x08, 0x00, 0x01};

// The header holds the landing-pad base encoding with its value, if any, and then the type-table
// encoding with its offset, if any; the call-site encoding, the table length and the records
// follow.
std::vector<u8> table(std::vector<u8> header, u8 call_site_encoding, std::vector<u8> records) {
    std::vector<u8> out = std::move(header);
    out.push_back(call_site_encoding);
    // The length is written as a single ULEB128 byte, so the records must stay below 128 bytes;
    // the longest here are 13.
    out.push_back(static_cast<u8>(records.size()));
    out.insert(out.end(), records.begin(), records.end());
    // Bytes behind the records show that the lookup stops at the stated length; for the ip past
    // the last record, reading on would take them for another record.
    out.insert(out.end(), {0x01, 0x00});  // an action table behind the records
    return out;
}

TEST(FindEhAction, LooksUpTheRecordCoveringTheIp) {
    const std::vector<u8> plain = table({0xFF, 0xFF}, 0x01, RECORDS);
    const LsdaAction none = LsdaAction::no_action();
    // Ranges include their start and exclude their end: 0x1F still hits the record [0x10, 0x20),
    // 0x20 does not. The type-table offset 0x85 0x01 is a two-byte ULEB128, 5 + 128 = 133. The
    // explicit base 0x500000 moves only the landing pads, so ip 0x12 is still looked up relative
    // to FUNC. With 32-bit call sites the action stays a single ULEB128 byte.
    const std::vector<LsdaCase> cases = {
        {"before the first record", plain, 0x0F, false, none},
        {"the first byte of a cleanup record", plain, 0x10, false, LsdaAction::cleanup(FUNC + 0x40)},
        {"the last byte of a cleanup record", plain, 0x1F, false, LsdaAction::cleanup(FUNC + 0x40)},
        {"between records", plain, 0x20, false, none},
        {"a catching record", plain, 0x33, false, LsdaAction::catch_(FUNC + 0x50)},
        {"landing pad 0 with a non-zero action", plain, 0x3A, false, none},
        {"past the last record", plain, 0x400, false, none},
        {"a type table is skipped", table({0xFF, 0x9B, 0x85, 0x01}, 0x01, RECORDS), 0x33, false,
         LsdaAction::catch_(FUNC + 0x50)},
        {"an explicit landing-pad base", table({0x03, 0x00, 0x00, 0x50, 0x00, 0xFF}, 0x01, RECORDS), 0x12, false,
         LsdaAction::cleanup(0x500000 + 0x40)},
        {"udata4 call sites", table({0xFF, 0xFF}, 0x03, {0x10, 0, 0, 0, 0x10, 0, 0, 0, 0x40, 0, 0, 0, 0x02}), 0x18,
         false, LsdaAction::catch_(FUNC + 0x40)},
        {"an empty table", table({0xFF, 0xFF}, 0x01, {}), 0x10, false, none},
        {"call-site encoding 0x05", table({0xFF, 0xFF}, 0x05, RECORDS), 0x10, true, none},
        {"call-site encoding omit", table({0xFF, 0xFF}, 0xFF, RECORDS), 0x10, true, none},
        {"an unknown landing-pad base encoding", table({0x05, 0, 0, 0, 0, 0xFF}, 0x01, RECORDS), 0x10, true, none},
        {"an empty table needs no call-site encoding", table({0xFF, 0xFF}, 0x05, {}), 0x10, false, none},
    };
    for (const LsdaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<LsdaAction, LsdaError> r = find_eh_action(c.lsda.data(), frame(FUNC + c.ip));
        // A wrong outcome ends the test here, before value() could be called on an error.
        ASSERT_EQ(r.is_err(), c.fails);
        if (!c.fails) {
            EXPECT_EQ(r.value(), c.expected);
        }
    }
    // A function without a table has nothing to run, so a null pointer is a valid input and not an
    // error.
    EXPECT_EQ(find_eh_action(nullptr, frame(FUNC)).value(), LsdaAction::no_action());
}

TEST(Personality, AnUnknownVersionFailsBeforeReadingTheFrame) {
    // 0 and 2 lie on either side of version 1, the one in use.
    for (int version : {0, 2}) {
        // The exception object and the context are both null, so the version has to be rejected
        // before either is touched.
        EXPECT_EQ(quon_eh_personality(version, sys::unix::unwind::_UA_SEARCH_PHASE, QUON_EXCEPTION_CLASS, nullptr,
                                      nullptr),
                  ReasonCode::_URC_FATAL_PHASE1_ERROR);
        // The answer stays the phase 1 error even in the cleanup phase and for an exception class
        // of 0.
        EXPECT_EQ(quon_eh_personality(version, sys::unix::unwind::_UA_CLEANUP_PHASE, 0, nullptr, nullptr),
                  ReasonCode::_URC_FATAL_PHASE1_ERROR);
    }
}

TEST(ReasonCode, DebugNames) {
    // The position in the array is the numeric code, so the order of the names must not change.
    const char* names[] = {"_URC_NO_REASON",       "_URC_FOREIGN_EXCEPTION_CAUGHT", "_URC_FATAL_PHASE2_ERROR",
                           "_URC_FATAL_PHASE1_ERROR", "_URC_NORMAL_STOP",           "_URC_END_OF_STACK",
                           "_URC_HANDLER_FOUND",   "_URC_INSTALL_CONTEXT",          "_URC_CONTINUE_UNWIND",
                           "_URC_FAILURE"};
    for (int code = 0; code < 10; ++code)
        EXPECT_EQ(test::render<"{:?}">(static_cast<ReasonCode>(code)), names[code]);
    // A code without a name is printed as its number.
    EXPECT_EQ(test::render<"{:?}">(static_cast<ReasonCode>(12)), "12");
}

TEST(Exception, ClassAndLayout) {
    // "ZUL\0QUON", most significant byte first.
    u8 bytes[8];
    // On a little-endian machine the least significant byte comes first, so the text appears
    // reversed in memory.
    std::memcpy(bytes, &QUON_EXCEPTION_CLASS, 8);
    // The explicit length 8 is needed because the zero byte in the middle would otherwise end the
    // string after four characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), std::string("NOUQ\0LUZ", 8));
    // The size must be a multiple of the 16-byte alignment, so 80 includes any padding at the end.
    EXPECT_EQ(sizeof(Exception), 80u);
    EXPECT_EQ(alignof(Exception), 16u);
}

}  // namespace
}  // namespace quon
