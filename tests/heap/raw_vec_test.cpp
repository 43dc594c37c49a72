// The growth policy of `RawVec` and the texts of `TryReserveError`.
#include <gtest/gtest.h>

#include <vector>

#include "base/fmt/fmt.hpp"
#include "heap/alloc/box_free.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/try_reserve_error.hpp"
#include "heap/raw_vec/raw_vec.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using alloc::Layout;
using alloc::TryReserveError;
using test::render;

// At 24 bytes, a count near MAX / 24 still fits in `usize` while its byte size does not, which
// lets the tests tell those two overflows apart.
struct Elem24 {
    u64 a, b, c;
};
struct Elem2 {
    u16 a;
};
struct Elem3 {
    u8 a[3];
};
// This and the next type sit on either side of the 1024-byte boundary, so their first capacities
// differ: 4 here, 1 for 1025 bytes.
struct Elem1024 {
    u8 a[1024];
};
struct Elem1025 {
    u8 a[1025];
};

// The largest `usize`: adding even 1 to it wraps to 0.
constexpr usize MAX = ~usize{0};

// The capacities a run of single-element reservations passes through.
template <class T>
std::vector<usize> growth(usize steps) {
    RawVec<T> v;
    std::vector<usize> caps{v.capacity()};
    // `len` stands for the elements in use; nothing is written to the buffer. The list already
    // holds the starting 0, so `steps` changes give steps + 1 entries. For `u8`, len 0 gives 8,
    // lens 1 to 7 fit and add nothing, and len 8 gives 16. The loop ends only because a full
    // buffer has to grow.
    for (usize len = 0; caps.size() <= steps; ++len) {
        v.reserve(len, 1);
        if (v.capacity() != caps.back()) caps.push_back(v.capacity());
    }
    return caps;
}

TEST(RawVec, AmortisedGrowthSequences) {
    EXPECT_EQ(growth<u8>(4), (std::vector<usize>{0, 8, 16, 32, 64}));
    EXPECT_EQ(growth<Elem24>(4), (std::vector<usize>{0, 4, 8, 16, 32}));
    EXPECT_EQ(growth<u64>(3), (std::vector<usize>{0, 4, 8, 16}));
    EXPECT_EQ(growth<Elem2>(3), (std::vector<usize>{0, 4, 8, 16}));
    EXPECT_EQ(growth<Elem3>(3), (std::vector<usize>{0, 4, 8, 16}));
    EXPECT_EQ(growth<Elem1025>(3), (std::vector<usize>{0, 1, 2, 4}));
}

// Each side of each boundary of the smallest non-zero capacity: element
// sizes 1 | 2 (8 -> 4) and 1024 | 1025 (4 -> 1).
TEST(RawVec, MinimumCapacityBoundaries) {
    EXPECT_EQ(raw_vec::min_non_zero_cap(1), 8u);
    EXPECT_EQ(raw_vec::min_non_zero_cap(2), 4u);
    EXPECT_EQ(raw_vec::min_non_zero_cap(1024), 4u);
    EXPECT_EQ(raw_vec::min_non_zero_cap(1025), 1u);
    EXPECT_EQ(growth<u8>(2), (std::vector<usize>{0, 8, 16}));
    EXPECT_EQ(growth<Elem2>(2), (std::vector<usize>{0, 4, 8}));
    EXPECT_EQ(growth<Elem1024>(2), (std::vector<usize>{0, 4, 8}));
    EXPECT_EQ(growth<Elem1025>(2), (std::vector<usize>{0, 1, 2}));
    // A request above the minimum is taken as it is on both sides.
    RawVec<Elem1024> small;
    // Twice the old capacity is 0 and the minimum is 4, so the required 5 wins; below, 3 likewise
    // beats a minimum of 1.
    small.reserve(0, 5);
    EXPECT_EQ(small.capacity(), 5u);
    RawVec<Elem1025> large;
    large.reserve(0, 3);
    EXPECT_EQ(large.capacity(), 3u);
}

TEST(RawVec, ReserveTakesTheLargestOfDoubleRequiredAndMinimum) {
    // The values surround the one-byte minimum of 8. Each vector is new, so doubling contributes 0
    // and cannot hide the other two candidates.
    for (usize n : {1, 7, 8, 9, 100}) {
        RawVec<u8> v;
        v.reserve(0, n);
        EXPECT_EQ(v.capacity(), n < 8 ? 8 : n) << n;
    }
    RawVec<u8> v;
    v.reserve(0, 20);
    v.reserve(20, 1);  // no room after 20 of 20: doubling wins
    EXPECT_EQ(v.capacity(), 40u);
    // Required is 40 + 100 = 140, against 80 from doubling.
    v.reserve(40, 100);  // required wins
    EXPECT_EQ(v.capacity(), 140u);
    // 10 + 130 is exactly the capacity of 140; equality counts as fitting.
    v.reserve(10, 130);  // fits already
    EXPECT_EQ(v.capacity(), 140u);
}

TEST(RawVec, ExactGrowthHasNoMinimumAndNoDoubling) {
    RawVec<Elem24> v;
    v.reserve_exact(0, 1);
    EXPECT_EQ(v.capacity(), 1u);
    // Exactly 1 + 2 = 3. Amortised growth would give 4 here, the minimum for this element size.
    v.reserve_exact(1, 2);
    EXPECT_EQ(v.capacity(), 3u);
    v.reserve_exact(0, 3);
    EXPECT_EQ(v.capacity(), 3u);
}

TEST(RawVec, GrowthKeepsTheContents) {
    RawVec<u32> v;
    v.reserve(0, 4);
    for (u32 i = 0; i < 4; ++i) v.ptr()[i] = i * 7;
    // The first argument tells the vector that 4 elements are in use. The new capacity of 1004 is
    // far beyond the old block, so the values must survive a possible move.
    v.reserve(4, 1000);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(v.ptr()[i], i * 7);
    EXPECT_EQ(reinterpret_cast<usize>(v.ptr()) % alignof(u32), 0u);
}

TEST(RawVec, TryReserveOverflowAndRefusalLeaveTheBufferUnchanged) {
    RawVec<u8> bytes;
    // The minimum raises this to 8, the capacity that each failed call below must leave in place.
    bytes.reserve(0, 5);
    mem::copy(bytes.ptr(), "hello", 5);
    u8* const before = bytes.ptr();
    struct Case {
        usize length, additional;
        bool exact;
        TryReserveError expected;
    };
    // 5 + (MAX - 4) wraps to 0, so it fails before any allocation. 2^62 + 5 is a valid size that
    // the allocator refuses, and the error carries that layout. Doubling would give only 16, so
    // both modes report the same size.
    const Case cases[] = {
        {5, MAX - 4, false, TryReserveError::capacity_overflow()},  // length + additional overflows
        {5, MAX - 4, true, TryReserveError::capacity_overflow()},
        {5, usize{1} << 62, false, TryReserveError::alloc_error(Layout::from_size_align_unchecked((usize{1} << 62) + 5, 1))},
        {5, usize{1} << 62, true, TryReserveError::alloc_error(Layout::from_size_align_unchecked((usize{1} << 62) + 5, 1))},
    };
    for (const Case& c : cases) {
        Result<Unit, TryReserveError> r = c.exact ? bytes.try_reserve_exact(c.length, c.additional)
                                                  : bytes.try_reserve(c.length, c.additional);
        // Stops the test here on success, since the next line reads the error.
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error(), c.expected);
        EXPECT_EQ(bytes.ptr(), before);
        EXPECT_EQ(bytes.capacity(), 8u);
        EXPECT_EQ(mem::compare(bytes.ptr(), "hello", 5), 0);
    }

    // The byte size overflows although the element count does not.
    RawVec<Elem24> wide;
    wide.reserve(0, 1);
    // One element more than MAX / 24 makes the byte size exceed MAX.
    Result<Unit, TryReserveError> r = wide.try_reserve(0, MAX / 24 + 1);
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(r.error().is_capacity_overflow());
    EXPECT_EQ(wide.capacity(), 4u);
    // A refused request must leave the vector usable: 4 + 4 equals the doubled capacity, 8.
    EXPECT_TRUE(wide.try_reserve(4, 4).is_ok());
    EXPECT_EQ(wide.capacity(), 8u);
}

TEST(RawVec, ShrinkToFit) {
    RawVec<u8> v;
    v.shrink_to_fit(0);  // nothing to free
    // Without a block, the pointer is the element's alignment as an address: 1 for `u8`, 8 for
    // `u64` below. It must not be dereferenced.
    EXPECT_EQ(v.ptr(), reinterpret_cast<u8*>(1));
    v.reserve(0, 100);
    v.ptr()[0] = 42;
    v.shrink_to_fit(10);
    EXPECT_EQ(v.capacity(), 10u);
    EXPECT_EQ(v.ptr()[0], 42);
    // Shrinking to zero gives up the block, so the pointer returns to the dangling value.
    v.shrink_to_fit(0);
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.ptr(), reinterpret_cast<u8*>(1));

    RawVec<u64> words;
    EXPECT_EQ(words.ptr(), reinterpret_cast<u64*>(8));
}

TEST(RawVecDeathTest, PanickingFailures) {
    EXPECT_DEATH(
        {
            RawVec<u8> v;
            v.reserve(0, 1);
            v.reserve(1, MAX);
        },
        "panicked at 'capacity overflow'");
    EXPECT_DEATH(
        {
            RawVec<Elem24> v;
            v.reserve_exact(0, MAX / 24 + 1);
        },
        "panicked at 'capacity overflow'");
    EXPECT_DEATH(RawVec<Elem24>::with_capacity(MAX / 2), "panicked at 'capacity overflow'");
    // Reserving 4 yields a capacity of 8, so 9 is the smallest argument that counts as larger.
    EXPECT_DEATH(
        {
            RawVec<u8> v;
            v.reserve(0, 4);
            v.shrink_to_fit(9);
        },
        "panicked at 'Tried to shrink to a larger capacity'");
}

TEST(FinishGrow, AnAlignmentAbove2To31IsRefusedWithItsLayout) {
    const usize align = usize{1} << 32;
    // A null block of size 0 means there is nothing to grow from, so this is a first allocation of
    // 64 bytes.
    Result<void*, TryReserveError> r = raw_vec::finish_grow(nullptr, 0, 64, align);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error(), TryReserveError::alloc_error(Layout::from_size_align_unchecked(64, align)));
    // A zero-byte grow without a block gives the dangling pointer.
    Result<void*, TryReserveError> empty = raw_vec::finish_grow(nullptr, 0, 0, 16);
    ASSERT_TRUE(empty.is_ok());
    EXPECT_EQ(empty.value(), reinterpret_cast<void*>(16));
}

TEST(TryReserveError, Texts) {
    const TryReserveError overflow = TryReserveError::capacity_overflow();
    // The size and alignment appear only in the `Debug` text; the `Display` text leaves them out.
    const TryReserveError refused = TryReserveError::alloc_error(Layout::from_size_align_unchecked(32, 8));
    EXPECT_EQ(render<"{}">(overflow),
              "memory allocation failed because the computed capacity exceeded the collection's maximum");
    EXPECT_EQ(render<"{}">(refused), "memory allocation failed because the memory allocator returned a error");
    EXPECT_EQ(render<"{:?}">(overflow), "CapacityOverflow");
    EXPECT_EQ(render<"{:?}">(refused),
              "AllocError { layout: Layout { size_: 32, align_: 8 }, non_exhaustive: () }");
    EXPECT_EQ(render<"{:?}">(alloc::Global{}), "Global");
}

TEST(BoxFree, ReleasesNonEmptyBlocksOnly) {
    const Layout layout = Layout::from_size_align_unchecked(48, 16);
    void* p = __quon_alloc(layout.size(), layout.align());
    ASSERT_NE(p, nullptr);
    alloc::box_free(p, layout);  // the sanitizer build reports a leak if this frees nothing
    // Address 16 is a dangling pointer that no allocator returned, so the zero size must keep it
    // from being freed.
    alloc::box_free(reinterpret_cast<void*>(16), Layout::from_size_align_unchecked(0, 16));
}

}  // namespace
}  // namespace quon
