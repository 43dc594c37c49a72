// The UTF-8 validator and the lossy decoder: the edge cases one by one, then
// differentially against a decoder written here from the table of
// well-formed byte sequences (every 1-, 2- and 3-byte sequence, and random
// near-valid text).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/fmt/fmt.hpp"
#include "base/str/lossy.hpp"
#include "base/str/validation.hpp"
#include "support/string_sink.hpp"
#include "support/long_tests.hpp"
#include "support/vector_levels.hpp"

namespace quon::text {
namespace {

// Every suite runs under each vector-kernel level.
class Utf8ValidationTest : public test::VectorLevelTest {};
QUON_INSTANTIATE_VECTOR_LEVELS(Utf8ValidationTest);
class Utf8ErrorTest : public test::VectorLevelTest {};
QUON_INSTANTIATE_VECTOR_LEVELS(Utf8ErrorTest);
class Utf8LossyTest : public test::VectorLevelTest {};
QUON_INSTANTIATE_VECTOR_LEVELS(Utf8LossyTest);
class Utf8DifferentialTest : public test::VectorLevelTest {};
QUON_INSTANTIATE_VECTOR_LEVELS(Utf8DifferentialTest);

using Bytes = std::vector<u8>;

// The sanitizer build runs unoptimised; it checks memory safety on a share of
// the differential cases, the plain build checks all of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
using test::render;

Result<str, Utf8Error> validate(const Bytes& b) { return from_utf8(Slice<const u8>(b.data(), b.size())); }

// ---------------------------------------------------------------------------
// The reference: the table of well-formed byte sequences, row by row. A
// sequence is well-formed when its bytes lie in the ranges of one row.
struct Range {
    u8 lo, hi;
};
struct Row {
    Range bytes[4];
    int len;
};
const Row WELL_FORMED[] = {
    {{{0x00, 0x7F}}, 1},
    {{{0xC2, 0xDF}, {0x80, 0xBF}}, 2},
    {{{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}, 3},
    {{{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}, 3},
    {{{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}, 3},
    {{{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}, 3},
    {{{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
    {{{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
    {{{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
};

// At position i: how many bytes match a prefix of some row (at least 0),
// whether the match is a whole row, and whether it stopped at the end of input.
struct Match {
    usize matched;
    bool complete;
    bool at_end;
};
Match match_at(const u8* b, usize len, usize i) {
    Match best{0, false, false};
    for (const Row& row : WELL_FORMED) {
        usize k = 0;
        while (k < static_cast<usize>(row.len) && i + k < len && b[i + k] >= row.bytes[k].lo &&
               b[i + k] <= row.bytes[k].hi)
            ++k;
        if (k == 0) continue;  // the first byte selects the row
        const Match m{k, k == static_cast<usize>(row.len), k < static_cast<usize>(row.len) && i + k == len};
        if (m.matched > best.matched) best = m;
    }
    return best;
}

struct Verdict {
    usize valid_up_to;
    bool ok;
    int error_len;  // 0: input ended inside a sequence
};
Verdict reference_validate(const u8* b, usize len) {
    usize i = 0;
    while (i < len) {
        const Match m = match_at(b, len, i);
        if (m.complete) {
            i += m.matched;
            continue;
        }
        if (m.at_end) return {i, false, 0};
        return {i, false, static_cast<int>(m.matched == 0 ? 1 : m.matched)};
    }
    return {len, true, 0};
}

// One U+FFFD per maximal subpart of an ill-formed sequence.
std::string reference_lossy(const u8* b, usize len) {
    std::string out;
    usize i = 0;
    while (i < len) {
        const Match m = match_at(b, len, i);
        if (m.complete) {
            out.append(reinterpret_cast<const char*>(b + i), m.matched);
            i += m.matched;
        } else {
            out += "\xEF\xBF\xBD";
            i += m.matched == 0 ? 1 : m.matched;
        }
    }
    return out;
}

std::string lossy_display(const u8* b, usize len) {
    return render<"{}">(Utf8Lossy::from_bytes(Slice<const u8>(b, len)));
}

// Checks one input against the reference; returns false (after reporting) on a difference.
bool agrees(const u8* b, usize len) {
    const Verdict want = reference_validate(b, len);
    const Result<Unit, Utf8Error> got = run_utf8_validation(b, len);
    bool same = got.is_ok() == want.ok;
    if (same && !want.ok) {
        const Utf8Error& e = got.error();
        same = e.valid_up_to() == want.valid_up_to &&
               (want.error_len == 0 ? e.error_len().is_none()
                                    : e.error_len().is_some() && e.error_len().value() == want.error_len);
    }
    if (!same) {
        ADD_FAILURE() << "validator differs on " << testing::PrintToString(Bytes(b, b + len));
        return false;
    }
    if (lossy_display(b, len) != reference_lossy(b, len)) {
        ADD_FAILURE() << "lossy decoding differs on " << testing::PrintToString(Bytes(b, b + len));
        return false;
    }
    return true;
}

// The validator on the bytes inside ASCII text, starting `offset` bytes into
// a frame of `Frame` bytes, so that they meet every position of a block (48:
// the 16-byte blocks; 160: the 32-byte blocks, the 64-byte steps and the
// re-checked tail of the AVX2 kernel). The expected verdict follows from the
// bytes' own: ASCII around them changes only the positions, and closes a
// sequence left open at their end.
template <usize Frame = 48>
bool agrees_framed(const u8* b, usize len, usize offset) {
    u8 frame[Frame];
    mem::fill(frame, 'x', sizeof frame);
    mem::copy(frame + offset, b, len);
    const usize after = Frame == 48 ? (offset % 3) * 5 : (offset % 5) * 7;
    Verdict want = reference_validate(b, len);
    if (!want.ok) {
        if (want.error_len == 0 && after > 0) want.error_len = static_cast<int>(len - want.valid_up_to);
        want.valid_up_to += offset;
    }
    const Result<Unit, Utf8Error> got = run_utf8_validation(frame, offset + len + after);
    const bool same = got.is_ok() ? want.ok
                                  : !want.ok && got.error().valid_up_to() == want.valid_up_to &&
                                        (got.error().error_len().is_some() ? got.error().error_len().value() : 0) ==
                                            want.error_len;
    if (!same) ADD_FAILURE() << "validator differs on " << testing::PrintToString(Bytes(frame, frame + offset + len + after));
    return same;
}
// Offsets in the long frame: the input is at least 64 bytes, and the
// sequence starts at every position from 61 to 124.
constexpr usize LONG_FRAME = 160;
inline usize long_offset(usize k) { return 61 + k % 64; }

// ---------------------------------------------------------------------------

TEST_P(Utf8ValidationTest, EdgeCases) {
    struct Case {
        Bytes bytes;
        bool ok;
        usize valid_up_to;
        int error_len;  // 0: none
    };
    const Case cases[] = {
        {{}, true, 0, 0},
        {{0xF0, 0x9F, 0x98, 0x80}, true, 0, 0},
        {{0xED, 0xA0, 0x80}, false, 0, 1},             // an encoded surrogate
        {{0xC0, 0x80}, false, 0, 1},                   // overlong
        {{0xE0, 0x80, 0x80}, false, 0, 1},             // overlong
        {{0xF4, 0x90, 0x80, 0x80}, false, 0, 1},       // above U+10FFFF
        {{0xE2, 0x82, 'A'}, false, 0, 2},
        {{0xF0, 0x9F, 0x98, 'A'}, false, 0, 3},
        {{'a', 'b', 0xE2, 0x82}, false, 2, 0},         // ends inside a sequence
        {{'a', 0xF0}, false, 1, 0},
        {{0xF0, 0x80}, false, 0, 1},                   // wrong second byte before the end
        {{0x80}, false, 0, 1},
        {{0xFF}, false, 0, 1},
        {{0xF5, 0x80, 0x80, 0x80}, false, 0, 1},
        {{0xEF, 0xBF, 0xBF, 0xF4, 0x8F, 0xBF, 0xBF}, true, 0, 0},  // U+FFFF, U+10FFFF
        {{0xED, 0x9F, 0xBF, 0xEE, 0x80, 0x80}, true, 0, 0},        // either side of the surrogates
        // Exactly one 16-byte block, ending inside a sequence.
        {{'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 0xE2, 0x82}, false, 14, 0},
        {{'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 0xF0, 0x9F, 0x98}, false, 13, 0},
    };
    for (const Case& c : cases) {
        Result<str, Utf8Error> r = validate(c.bytes);
        ASSERT_EQ(r.is_ok(), c.ok) << testing::PrintToString(c.bytes);
        if (c.ok) {
            EXPECT_EQ(r.value().len(), c.bytes.size());
            continue;
        }
        EXPECT_EQ(r.error().valid_up_to(), c.valid_up_to) << testing::PrintToString(c.bytes);
        if (c.error_len == 0) {
            EXPECT_TRUE(r.error().error_len().is_none()) << testing::PrintToString(c.bytes);
        } else {
            EXPECT_EQ(r.error().error_len(), Option<u8>(Some(static_cast<u8>(c.error_len)))) << testing::PrintToString(c.bytes);
        }
    }
}

TEST_P(Utf8ValidationTest, AsciiRunsEndAtTheErrorAndAtTheEndWhateverTheAlignment) {
    // Room for every start offset modulo 16; the input ends exactly at the
    // end of a sanitizer-checked block, so any read past it is caught.
    for (usize offset = 0; offset < 16; ++offset) {
        for (usize n : {usize{0}, usize{1}, usize{15}, usize{16}, usize{17}, usize{33}, usize{1000}}) {
            std::vector<u8> storage(offset + n, 'a');
            u8* b = storage.data() + offset;
            EXPECT_TRUE(run_utf8_validation(b, n).is_ok()) << offset << " " << n;
            if (n == 0) continue;
            b[n - 1] = 0xFF;
            Result<Unit, Utf8Error> r = run_utf8_validation(b, n);
            ASSERT_TRUE(r.is_err());
            EXPECT_EQ(r.error().valid_up_to(), n - 1) << offset << " " << n;
            for (usize at : {n / 2, usize{0}}) {
                b[n - 1] = 'a';
                b[at] = 0xC3;  // a 2-byte sequence broken by the 'a' after it (or truncated)
                Result<Unit, Utf8Error> mid = run_utf8_validation(b, n);
                ASSERT_TRUE(mid.is_err());
                EXPECT_EQ(mid.error().valid_up_to(), at);
                b[at] = 'a';
            }
        }
    }
}

TEST_P(Utf8ErrorTest, Texts) {
    const Utf8Error bad(3, Some(u8{2}));
    const Utf8Error cut(7, None);
    EXPECT_EQ(render<"{}">(bad), "invalid utf-8 sequence of 2 bytes from index 3");
    EXPECT_EQ(render<"{}">(cut), "incomplete utf-8 byte sequence from index 7");
    EXPECT_EQ(render<"{:?}">(bad), "Utf8Error { valid_up_to: 3, error_len: Some(2) }");
    EXPECT_EQ(render<"{:?}">(cut), "Utf8Error { valid_up_to: 7, error_len: None }");
    EXPECT_EQ(description(cut), str("invalid utf-8: corrupt contents"));
}

TEST_P(Utf8LossyTest, ChunksCoverEveryByteInOrder) {
    const Bytes input = {'a', 0xF0, 0x90, 0x80, 'b', 0x80, 0x80, 0xE2, 0x82};
    struct Expected {
        std::string valid;
        Bytes broken;
    };
    const Expected want[] = {{"a", {0xF0, 0x90, 0x80}}, {"b", {0x80}}, {"", {0x80}}, {"", {0xE2, 0x82}}};
    Utf8LossyChunksIter it = Utf8Lossy::from_bytes(Slice<const u8>(input.data(), input.size())).chunks();
    for (const Expected& e : want) {
        Option<Utf8LossyChunk> c = it.next();
        ASSERT_TRUE(c.is_some());
        EXPECT_EQ(std::string(c.value().valid.data(), c.value().valid.len()), e.valid);
        EXPECT_EQ(Bytes(c.value().broken.begin(), c.value().broken.end()), e.broken);
    }
    EXPECT_TRUE(it.next().is_none());

    usize count = 0;
    for (const Utf8LossyChunk& c : Utf8Lossy::from_str("héllo").chunks()) {
        EXPECT_EQ(c.valid, str("héllo"));
        EXPECT_TRUE(c.broken.is_empty());
        ++count;
    }
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(Utf8Lossy::from_str("").chunks().next().is_none());
}

TEST_P(Utf8LossyTest, DisplayPadsOnlyValidText) {
    const u8 broken[] = {'a', 0x80, 'b'};
    const Utf8Lossy lossy = Utf8Lossy::from_bytes(Slice<const u8>(broken, 3));
    EXPECT_EQ(render<"{}">(lossy), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(render<"[{:>6}]">(lossy), "[a\xEF\xBF\xBD" "b]");
    EXPECT_EQ(render<"[{:>6}]">(Utf8Lossy::from_str("ok")), "[    ok]");
    EXPECT_EQ(render<"[{:>3}]">(Utf8Lossy::from_str("")), "[   ]");
}

TEST_P(Utf8LossyTest, DebugEscapesValidRunsAndShowsBrokenBytesInHex) {
    const u8 sample[] = {'a', 0xFF, '\n'};
    EXPECT_EQ(render<"{:?}">(Utf8Lossy::from_bytes(Slice<const u8>(sample, 3))), "\"a\\xff\\n\"");
    const u8 mixed[] = {'"', 0xC3, 0xA9, 0xE2, 0x82, 'q', 0x01, 0xF0};
    EXPECT_EQ(render<"{:?}">(Utf8Lossy::from_bytes(Slice<const u8>(mixed, sizeof mixed))),
              "\"\\\"\u00E9\\xe2\\x82q\\u{1}\\xf0\"");
    EXPECT_EQ(render<"{:?}">(Utf8Lossy::from_str("")), "\"\"");
    Utf8LossyChunksIter it = Utf8Lossy::from_bytes(Slice<const u8>(mixed, sizeof mixed)).chunks();
    EXPECT_EQ(render<"{:?}">(it.next().value()), "Utf8LossyChunk { valid: \"\\\"\u00E9\", broken: [226, 130] }");
    EXPECT_EQ(render<"{:?}">(it.next().value()), "Utf8LossyChunk { valid: \"q\\u{1}\", broken: [240] }");
}

TEST_P(Utf8DifferentialTest, EverySequenceOfUpToThreeBytes) {
    // Each sequence alone, so that it ends the input, and the 1- and 2-byte
    // ones also between ASCII on both sides.
    u8 buf[8];
    for (u32 a = 0; a < 256; ++a) {
        const bool all_third_bytes = !SANITIZED || (a >= 0xC2 && a <= 0xF4);
        buf[0] = static_cast<u8>(a);
        ASSERT_TRUE(agrees(buf, 1));
        for (u32 b = 0; b < 256; ++b) {
            buf[1] = static_cast<u8>(b);
            ASSERT_TRUE(agrees(buf, 2));
            const u8 framed[4] = {'x', static_cast<u8>(a), static_cast<u8>(b), 'y'};
            ASSERT_TRUE(agrees(framed, 4));
            for (u32 c = 0; c < 256; c += all_third_bytes ? 1 : 51) {
                buf[2] = static_cast<u8>(c);
                const Verdict want = reference_validate(buf, 3);
                const Result<Unit, Utf8Error> got = run_utf8_validation(buf, 3);
                const bool same =
                    got.is_ok() ? want.ok
                                : !want.ok && got.error().valid_up_to() == want.valid_up_to &&
                                      (got.error().error_len().is_some() ? got.error().error_len().value()
                                                                         : 0) == want.error_len;
                if (!same) {
                    ASSERT_TRUE(agrees(buf, 3));  // reports the input
                }
                if (a >= 0x80 && all_third_bytes) {
                    ASSERT_TRUE(agrees_framed(buf, 3, (a * 5 + b * 3 + c) % 30));
                    if ((a + b + c) % 5 == 0) {
                        ASSERT_TRUE(agrees_framed<LONG_FRAME>(buf, 3, long_offset(a * 7 + b * 5 + c)));
                    }
                }
            }
        }
    }
    // Lossy output of the 3-byte sequences that start a multi-byte character
    // (the others decompose into the cases above).
    for (u32 a = 0xC0; a < 256; ++a)
        for (u32 b = 0; b < 256; ++b)
            for (u32 c = 0; c < 256; c += (b >= 0x80 && b < 0xC0 && !SANITIZED) ? 1 : 17) {
                buf[0] = static_cast<u8>(a);
                buf[1] = static_cast<u8>(b);
                buf[2] = static_cast<u8>(c);
                ASSERT_TRUE(agrees(buf, 3));
            }
}

TEST_P(Utf8DifferentialTest, FourByteSequencesOfBoundaryValues) {
    static const u8 values[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    usize n = 0;
    for (u8 a : values)
        for (u8 b : values)
            for (u8 c : values)
                for (u8 d : values) {
                    const u8 seq[4] = {a, b, c, d};
                    if (SANITIZED && ++n % 7 != 0) continue;
                    ASSERT_TRUE(agrees(seq, 4));
                    ASSERT_TRUE(agrees_framed(seq, 4, (a + b * 3 + c * 5 + d * 7) % 31));
                    ASSERT_TRUE(agrees_framed<LONG_FRAME>(seq, 4, long_offset(a * 3 + b * 5 + c * 7 + d)));
                }
}

// Text that is mostly valid: whole characters of every length, long ASCII
// runs for the word loop, and now and then a damaged sequence.
// With `damaged` false, only whole, undamaged characters and ASCII runs.
Bytes near_valid(std::mt19937_64& rng, bool damaged = true) {
    static const u8 edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                               0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    Bytes out;
    const usize pieces = rng() % 12;
    for (usize p = 0; p < pieces; ++p) {
        switch (rng() % 8) {
            case 0: {  // an ASCII run, up to 40 bytes
                const usize n = rng() % 41;
                for (usize i = 0; i < n; ++i) out.push_back(static_cast<u8>('a' + rng() % 26));
                break;
            }
            case 1:
                if (damaged) out.push_back(edges[rng() % sizeof edges]);
                break;
            case 2:  // a random byte
                if (damaged) out.push_back(static_cast<u8>(rng()));
                break;
            default: {  // a whole character, maybe damaged
                static const u32 ranges[][2] = {{0x80, 0x7FF}, {0x800, 0xFFFF}, {0x10000, 0x10FFFF}};
                const auto& r = ranges[rng() % 3];
                u32 c = r[0] + static_cast<u32>(rng() % (r[1] - r[0] + 1));
                if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
                u8 enc[4];
                usize n = 0;
                if (c < 0x800) {
                    enc[n++] = static_cast<u8>(0xC0 | (c >> 6));
                } else if (c < 0x10000) {
                    enc[n++] = static_cast<u8>(0xE0 | (c >> 12));
                    enc[n++] = static_cast<u8>(0x80 | ((c >> 6) & 0x3F));
                } else {
                    enc[n++] = static_cast<u8>(0xF0 | (c >> 18));
                    enc[n++] = static_cast<u8>(0x80 | ((c >> 12) & 0x3F));
                    enc[n++] = static_cast<u8>(0x80 | ((c >> 6) & 0x3F));
                }
                enc[n++] = static_cast<u8>(0x80 | (c & 0x3F));
                const u64 damage = damaged ? rng() % 6 : 6;
                if (damage == 0) n = 1 + rng() % n;                      // truncated
                if (damage == 1) enc[rng() % n] = edges[rng() % sizeof edges];  // one byte replaced
                out.insert(out.end(), enc, enc + n);
            }
        }
    }
    return out;
}

TEST_P(Utf8DifferentialTest, RandomNearValidText) {
    const usize count = test::long_tests() ? 20'000'000 : SANITIZED ? 30'000 : 300'000;
    std::mt19937_64 rng(20210613);
    std::vector<u8> storage;
    for (usize n = 0; n < count; ++n) {
        const Bytes text = near_valid(rng);
        // At a random offset from an aligned address, to vary the word loop's start.
        const usize offset = rng() % 16;
        storage.assign(offset, 'z');
        storage.insert(storage.end(), text.begin(), text.end());
        ASSERT_TRUE(agrees(storage.data() + offset, text.size()));
    }
}

// Long texts of the same kind, mostly multi-byte characters, so that the
// 64-byte steps check whole blocks of them and meet errors at any position.
TEST_P(Utf8DifferentialTest, RandomLongNearValidText) {
    const usize count = test::long_tests() ? 2'000'000 : SANITIZED ? 3'000 : 30'000;
    std::mt19937_64 rng(20240229);
    std::vector<u8> storage;
    for (usize n = 0; n < count; ++n) {
        Bytes text;
        // One damaged part at most, anywhere among valid ones.
        const usize parts = 2 + rng() % 12;
        const usize damaged = rng() % (parts + parts / 3 + 1);
        for (usize p = 0; p < parts; ++p) {
            const Bytes part = near_valid(rng, p == damaged);
            text.insert(text.end(), part.begin(), part.end());
        }
        const usize offset = rng() % 32;
        storage.assign(offset, 'z');
        storage.insert(storage.end(), text.begin(), text.end());
        ASSERT_TRUE(agrees(storage.data() + offset, text.size()));
    }
}

}  // namespace
}  // namespace quon::text
