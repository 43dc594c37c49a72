// SipHash-1-3 and SipHash-2-4: the reference vectors (key 00..0f, message
// 00, 01, .. n-1), the zero-key values, every vector fed in two and three
// pieces and byte by byte, the integer writes against the byte writes, the
// prefix-free hashing of texts and slices, construction at compile time,
// and `finish` leaving the hasher usable.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "base/hash/hash.hpp"
#include "base/hash/sip_hasher.hpp"

namespace quon::hash {
namespace {

// Compares three hasher types with tables of fixed results, and different ways of writing the same
// bytes with one another. The typed suite runs its tests once for each hasher and takes the
// expected values through Named, while message() supplies the shared bytes from which feed cuts
// ranges. A check makes a hasher, writes pieces in order and compares finish(). The remaining
// tests pin the initial state and the layout at compile time, then compare hash, hash_fields and
// hash_one with hashers written by hand or with the same values split differently.
constexpr u64 K0 = 0x0706050403020100;
// As little-endian words the two keys are the bytes 00 to 07 and 08 to 0f: the lowest byte of K0
// is 0x00, that of K1 is 0x08.
constexpr u64 K1 = 0x0f0e0d0c0b0a0908;

// SipHash-2-4 of the messages of length 0 to 63.
constexpr u64 SIP24[64] = {
    0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d, 0xcf2794e0277187b7,
    0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137, 0x93f5f5799a932462, 0x9e0082df0ba9e4b0,
    0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7, 0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee,
    0xa129ca6149be45e5, 0x3f2acc7f57c29bdb, 0x699ae9f52cbe4794, 0x4bc1b3f0968dd39c, 0xbb6dc91da77961bd,
    0xbed65cf21aa2ee98, 0xd0f2cbb02e3b67c7, 0x93536795e3a33e88, 0xa80c038ccd5ccec8, 0xb8ad50c6f649af94,
    0xbce192de8a85b8ea, 0x17d835b85bbb15f3, 0x2f2e6163076bcfad, 0xde4daaaca71dc9a5, 0xa6a2506687956571,
    0xad87a3535c49ef28, 0x32d892fad841c342, 0x7127512f72f27cce, 0xa7f32346f95978e3, 0x12e0b01abb051238,
    0x15e034d40fa197ae, 0x314dffbe0815a3b4, 0x027990f029623981, 0xcadcd4e59ef40c4d, 0x9abfd8766a33735c,
    0x0e3ea96b5304a7d0, 0xad0c42d6fc585992, 0x187306c89bc215a9, 0xd4a60abcf3792b95, 0xf935451de4f21df2,
    0xa9538f0419755787, 0xdb9acddff56ca510, 0xd06c98cd5c0975eb, 0xe612a3cb9ecba951, 0xc766e62cfcadaf96,
    0xee64435a9752fe72, 0xa192d576b245165a, 0x0a8787bf8ecb74b2, 0x81b3e73d20b49b6f, 0x7fa8220ba3b2ecea,
    0x245731c13ca42499, 0xb78dbfaf3a8d83bd, 0xea1ad565322a1a0b, 0x60e61c23a3795013, 0x6606d7e446282b93,
    0x6ca4ecb15c5f91e1, 0x9f626da15c9625f3, 0xe51b38608ef25f57, 0x958a324ceb064572,
};

// Pairs a length with the hash expected under K0 and K1. The message itself is implied, being the
// first `length` bytes of message(), so a length must not exceed 64.
struct Vector {
    usize length;
    u64 value;
};

// SipHash-1-3 of the messages of the lengths given.
constexpr Vector SIP13[] = {
    {0, 0xabac0158050fc4dc},  {1, 0xc9f49bf37d57ca93},  {2, 0x82cb9b024dc7d44d},  {3, 0x8bf80ab8e7ddf7fb},
    {4, 0xcf75576088d38328},  {5, 0xdef9d52f49533b67},  {6, 0xc50d2b50c59f22a7},  {7, 0xd3927d989bb11140},
    {8, 0x369095118d299a8e},  {9, 0x25a48eb36c063de4},  {10, 0x79de85ee92ff097f}, {11, 0x70c118c1f94dc352},
    {12, 0x78a384b157b4d9a2}, {13, 0x306f760c1229ffa7}, {14, 0x605aa111c0f95d34}, {15, 0xd320d86d2a519956},
    {16, 0xcc4fdd1a7d908b66}, {31, 0x2370dd1f8c21d1bc}, {32, 0x81157b6c16a7b60d}, {63, 0x9d199062b7bbb3a8},
};

// The index in SIP24 is the message length, so entry n becomes the pair {n, SIP24[n]}. That gives
// both tables one form, and the suite's loops need not know which one they read.
std::vector<Vector> sip24_vectors() {
    std::vector<Vector> all;
    for (usize n = 0; n < 64; ++n) all.push_back({n, SIP24[n]});
    return all;
}
// This table carries its lengths itself because they have gaps: 0 to 16, then 31, 32 and 63.
std::vector<Vector> sip13_vectors() { return std::vector<Vector>(std::begin(SIP13), std::end(SIP13)); }

// The bytes are built on the first call and kept in a static, so the pointer stays valid for later
// calls. Byte i has the value i, and there are 64 of them, which bounds the ranges given to feed.
const u8* message() {
    static const auto bytes = [] {
        std::vector<u8> m(64);
        for (usize i = 0; i < m.size(); ++i) m[i] = static_cast<u8>(i);
        return m;
    }();
    return bytes.data();
}

// Makes exactly one write call for the half-open range from `from` to `to`. Equal bounds give an
// empty write, which the split test uses on purpose; `from` must not exceed `to`, since the
// unsigned difference would wrap.
template <class H>
void feed(H& h, const u8* p, usize from, usize to) {
    h.write(Slice<const u8>(p + from, to - from));
}

// The three hashers behind one typed suite; each knows its vectors.
template <class H>
struct Named;
// The primary template is only declared, so a hasher added to the suite without its own
// specialisation does not compile.
template <>
struct Named<SipHasher13> {
    static std::vector<Vector> vectors() { return sip13_vectors(); }
    // EMPTY and ABC are the results for hashers made by new_(), for no bytes and for the three
    // bytes of "abc". The vectors above hold only for K0 and K1.
    static constexpr u64 EMPTY = 0xd1fba762150c532c;
    static constexpr u64 ABC = 0xc03bc3a0042630f2;
};
template <>
struct Named<SipHasher24> {
    static std::vector<Vector> vectors() { return sip24_vectors(); }
    static constexpr u64 EMPTY = 0x1e924b9d737700d7;
    static constexpr u64 ABC = 0x3fc884964770eede;
};
// Inheriting the expectations states the rule that SipHasher gives the same values as SipHasher24.
template <>
struct Named<SipHasher> : Named<SipHasher24> {};

template <class H>
class SipVectors : public ::testing::Test {};
using Hashers = ::testing::Types<SipHasher13, SipHasher24, SipHasher>;
// Binds the type list to the fixture. It has to stand before the first TYPED_TEST of the suite.
TYPED_TEST_SUITE(SipVectors, Hashers);

TYPED_TEST(SipVectors, OneWriteGivesTheReferenceValue) {
    for (const Vector& v : Named<TypeParam>::vectors()) {
        TypeParam h = TypeParam::new_with_keys(K0, K1);
        feed(h, message(), 0, v.length);
        EXPECT_EQ(h.finish(), v.value) << "length " << v.length;
    }
}

// Both loops include their end points, so empty first, middle and last pieces occur as well. For
// length 63 that is 64 values of `a` and 64 * 65 / 2 = 2080 pairs of `a` and `b`.
TYPED_TEST(SipVectors, EverySplitInTwoAndThreeGivesTheSameValue) {
    for (const Vector& v : Named<TypeParam>::vectors()) {
        const usize n = v.length;
        for (usize a = 0; a <= n; ++a) {
            TypeParam two = TypeParam::new_with_keys(K0, K1);
            feed(two, message(), 0, a);
            feed(two, message(), a, n);
            // An ASSERT ends the test for this hasher at the first mismatch; one broken tail
            // offset would otherwise be reported for a great many splits.
            ASSERT_EQ(two.finish(), v.value) << "length " << n << " split at " << a;
            for (usize b = a; b <= n; ++b) {
                TypeParam three = TypeParam::new_with_keys(K0, K1);
                feed(three, message(), 0, a);
                feed(three, message(), a, b);
                feed(three, message(), b, n);
                ASSERT_EQ(three.finish(), v.value) << "length " << n << " split at " << a << ", " << b;
            }
        }
    }
}

TYPED_TEST(SipVectors, ByteByByteWithFinishBetweenGivesTheSameValue) {
    // `finish` must not disturb the state it reads.
    for (const Vector& v : Named<TypeParam>::vectors()) {
        TypeParam h = TypeParam::new_with_keys(K0, K1);
        for (usize i = 0; i < v.length; ++i) {
            (void)h.finish();
            h.write_u8(message()[i]);
        }
        EXPECT_EQ(h.finish(), v.value) << "length " << v.length;
        // No write lies between the two calls, so a difference here means that finish changed the
        // state.
        EXPECT_EQ(h.finish(), v.value) << "second finish, length " << v.length;
    }
}

TYPED_TEST(SipVectors, ZeroKeys) {
    const char* abc = "abc";
    const TypeParam empty = TypeParam::new_();
    EXPECT_EQ(empty.finish(), Named<TypeParam>::EMPTY);
    TypeParam h = TypeParam::new_();
    // The length 3 leaves out the terminating zero of the literal, which would change the hash.
    h.write(Slice<const u8>(reinterpret_cast<const u8*>(abc), 3));
    EXPECT_EQ(h.finish(), Named<TypeParam>::ABC);
    // The default constructor must start from the same state as new_().
    EXPECT_EQ(TypeParam().finish(), Named<TypeParam>::EMPTY);
}

// The integer writes, at every offset of the pending tail, against `write`
// of the same little-endian bytes.
TYPED_TEST(SipVectors, IntegerWritesEqualByteWrites) {
    // The eight bytes all differ, so a swapped order or a wrong width shows in the hash.
    const u64 value = 0x8877665544332211;
    // Sixteen leads reach each offset within an 8-byte word twice, once in the first word and once
    // after a full one.
    for (usize lead = 0; lead < 16; ++lead) {
        for (usize width : {1, 2, 4, 8, 0}) {  // 0: the usize write
            const usize bytes = width == 0 ? sizeof(usize) : width;
            TypeParam by_int = TypeParam::new_with_keys(K0, K1);
            TypeParam by_bytes = TypeParam::new_with_keys(K0, K1);
            feed(by_int, message(), 0, lead);
            feed(by_bytes, message(), 0, lead);
            switch (width) {
                case 1: by_int.write_u8(static_cast<u8>(value)); break;
                case 2: by_int.write_u16(static_cast<u16>(value)); break;
                case 4: by_int.write_u32(static_cast<u32>(value)); break;
                case 8: by_int.write_u64(value); break;
                default: by_int.write_usize(static_cast<usize>(value)); break;
            }
            u8 raw[8];
            // On a little-endian host raw starts 11 22 33, so its first `bytes` bytes are what the
            // cast integer holds: for width 2, write_u16(0x2211) against the bytes 11 22.
            std::memcpy(raw, &value, sizeof raw);
            by_bytes.write(Slice<const u8>(raw, bytes));
            // More bytes after the integer show that the tail continues right.
            feed(by_int, message(), 0, 11);
            // Eleven bytes are more than one word, so a word boundary is crossed from whatever
            // offset the integer left.
            feed(by_bytes, message(), 0, 11);
            EXPECT_EQ(by_int.finish(), by_bytes.finish()) << "after " << lead << " bytes, width " << bytes;
        }
    }
}

TEST(SipConstruction, IsConstantAndSetsTheInitialState) {
    constexpr SipHasher13 h = SipHasher13::new_with_keys(K0, K1);
    constexpr SipHasher zero = SipHasher::new_();
    static_assert(h.inner().k0 == K0 && h.inner().k1 == K1 && h.inner().length == 0 && h.inner().ntail == 0);
    // K0 goes into v0 and v2, K1 into v1 and v3, each combined by xor with its own constant.
    static_assert(h.inner().state.v0 == (K0 ^ 0x736f6d6570736575));
    static_assert(h.inner().state.v2 == (K0 ^ 0x6c7967656e657261));
    static_assert(h.inner().state.v1 == (K1 ^ 0x646f72616e646f6d));
    static_assert(h.inner().state.v3 == (K1 ^ 0x7465646279746573));
    // With zero keys the xor leaves the bare constant. SipHasher wraps one layer more than
    // SipHasher13, hence the second inner().
    static_assert(zero.inner().inner().state.v0 == 0x736f6d6570736575);
    EXPECT_EQ(h.finish(), SIP13[0].value);
}

TEST(SipLayout, FieldsInDeclaredOrder) {
    using H = sip::Hasher<sip::Sip13Rounds>;
    static_assert(offsetof(H, k0) == 0 && offsetof(H, k1) == 8 && offsetof(H, length) == 16);
    // The state's four words fill bytes 24 to 55, the tail 56 to 63, and ntail follows at 64.
    static_assert(offsetof(H, state) == 24 && offsetof(H, tail) == 56 && offsetof(H, ntail) == 64);
    // Equal sizes show that the wrappers add no bytes of their own.
    static_assert(sizeof(H) == 72 && sizeof(SipHasher13) == 72 && sizeof(SipHasher) == 72);
    static_assert(offsetof(sip::State, v0) == 0 && offsetof(sip::State, v2) == 8);
    // v2 lies before v1 in memory, so the offsets do not follow the numbering.
    static_assert(offsetof(sip::State, v1) == 16 && offsetof(sip::State, v3) == 24);
    SUCCEED();
}

// Values that would feed the same bytes without an end mark.
TEST(HashPrefixFree, TextsAndSlicesMarkTheirEnds) {
    auto texts = [](str a, str b) {
        SipHasher13 h;
        hash_fields(h, a, b);
        return h.finish();
    };
    // Without marks both sides would feed 61 62 63. With them the bytes are 61 62 ff 63 ff against
    // 61 ff 62 63 ff.
    EXPECT_NE(texts("ab", "c"), texts("a", "bc"));
    EXPECT_NE(texts("", "a"), texts("a", ""));

    const u8 bytes[] = {1, 2, 3};
    auto slices = [&](usize split) {
        SipHasher13 h;
        hash_fields(h, Slice<const u8>(bytes, split), Slice<const u8>(bytes + split, 3 - split));
        return h.finish();
    };
    // Here the length in front tells them apart: 1, then 01, then 2, then 02 03, against 2, then
    // 01 02, then 1, then 03.
    EXPECT_NE(slices(1), slices(2));
    EXPECT_NE(slices(0), slices(3));

    // A text is its bytes and 0xFF; a byte slice its length, then its bytes.
    SipHasher13 text, by_hand;
    hash::hash(str("ab"), text);
    const u8 ab_end[] = {'a', 'b', 0xff};
    by_hand.write(Slice<const u8>(ab_end, 3));
    EXPECT_EQ(text.finish(), by_hand.finish());

    SipHasher13 slice, prefixed;
    hash::hash(Slice<const u8>(bytes, 3), slice);
    prefixed.write_usize(3);
    prefixed.write(Slice<const u8>(bytes, 3));
    EXPECT_EQ(slice.finish(), prefixed.finish());
}

// Integers feed their own width; signedness does not change the bytes.
TEST(HashIntegers, FeedTheirNativeBytes) {
    auto of = [](auto value) { return hash_one(SipHasher13::new_with_keys(K0, K1), value); };
    auto bytes = [](usize n) {
        SipHasher13 h = SipHasher13::new_with_keys(K0, K1);
        const u8 ones[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
        h.write(Slice<const u8>(ones, n));
        return h.finish();
    };
    // Minus one is all ones at any width, so the number of ff bytes that matches reveals the width
    // fed.
    EXPECT_EQ(of(i8{-1}), bytes(1));
    EXPECT_EQ(of(i16{-1}), bytes(2));
    EXPECT_EQ(of(i32{-1}), bytes(4));
    EXPECT_EQ(of(i64{-1}), bytes(8));
    EXPECT_EQ(of(~u64{0}), bytes(8));
    EXPECT_EQ(of(true), of(u8{1}));
    EXPECT_EQ(of(char32_t{0x41}), of(u32{0x41}));

    // A slice of integers: its length, then each element.
    const u16 items[] = {7, 9};
    SipHasher13 h = SipHasher13::new_with_keys(K0, K1);
    h.write_usize(2);
    h.write_u16(7);
    h.write_u16(9);
    EXPECT_EQ(of(Slice<const u16>(items, 2)), h.finish());
}

// A caller's own type joins through a specialisation of `Hash`.
struct Point {
    i32 x;
    i32 y;
};

}  // namespace

// A specialisation has to stand in a namespace that encloses the primary template, so the unnamed
// namespace is closed before it and opened again after.
template <>
struct Hash<Point> {
    template <IsHasher H>
    static void hash(const Point& p, H& state) {
        // The order of the fields is part of the hash; the test below checks that swapped values
        // differ.
        hash_fields(state, p.x, p.y);
    }
};

namespace {

TEST(HashUserTypes, SpecialisationFeedsTheFields) {
    SipHasher24 direct = SipHasher24::new_with_keys(K0, K1);
    direct.write_u32(3);
    // The cast gives 0xfffffffc, the same four bytes that the i32 field -4 feeds.
    direct.write_u32(static_cast<u32>(-4));
    EXPECT_EQ(hash_one(SipHasher24::new_with_keys(K0, K1), Point{3, -4}), direct.finish());
    EXPECT_NE(hash_one(SipHasher24::new_with_keys(K0, K1), Point{3, -4}),
              hash_one(SipHasher24::new_with_keys(K0, K1), Point{-4, 3}));
    static_assert(Hashable<Point> && Hashable<str> && Hashable<u8> && !Hashable<double>);
}

}  // namespace
}  // namespace quon::hash
