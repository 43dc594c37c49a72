// `Vec<T>`: element operations, index panics, element lifetimes, copies and
// the Debug form.
#include <gtest/gtest.h>

#include <string>

#include "base/fmt/fmt.hpp"
#include "heap/vec/vec.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using test::render;

// Runs Vec over plain integers and over two instrumented element types whose static counters
// follow the number of live objects. Tests that check a counter at the end keep their vectors in
// an inner scope, so a missed or repeated destruction shows as a value other than zero. letters
// builds a vector by single pushes and join flattens one into text, which lets a test compare
// order and contents in one line. The counters are shared by the whole process, so an imbalance in
// one test also upsets later ones.
static_assert(sizeof(Vec<u8>) == 3 * sizeof(void*), "pointer, capacity, length");

// Counts live objects, so that every construction is matched by one destruction.
struct Tracked {
    // Every constructor adds one, the move constructor too, because a moved-from element still has
    // its own destructor call to come.
    static inline int live = 0;
    std::string text;  // not trivially relocatable: exercises the element-wise moves
    explicit Tracked(std::string t) : text(std::move(t)) { ++live; }
    Tracked(const Tracked& o) : text(o.text) { ++live; }
    Tracked(Tracked&& o) noexcept : text(std::move(o.text)) { ++live; }
    // Assignment creates no object, so the counter stays put.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
    bool operator==(const Tracked& o) const { return text == o.text; }
};

std::string join(const Vec<Tracked>& v) {
    std::string out;
    for (const Tracked& t : v) out += t.text + ",";
    return out;
}

// Pushing one by one leaves capacity to the growth policy, so spare room may remain; tests that
// need a full vector shrink it first.
Vec<Tracked> letters(const char* s) {
    Vec<Tracked> v;
    for (; *s; ++s) v.push(Tracked(std::string(1, *s)));
    return v;
}

TEST(Vec, EmptyVectorHoldsNoBlock) {
    Vec<u64> v;
    EXPECT_EQ(v.len(), 0u);
    EXPECT_EQ(v.capacity(), 0u);
    // With no block, the pointer is the element's alignment used as an address: not null, and
    // never to be read.
    EXPECT_EQ(v.data(), reinterpret_cast<u64*>(8));
    EXPECT_TRUE(v.pop().is_none());
}

TEST(Vec, PushGrowsByThePolicy) {
    Vec<u8> bytes;
    for (int i = 0; i < 8; ++i) bytes.push(static_cast<u8>(i));
    EXPECT_EQ(bytes.capacity(), 8u);
    // The ninth byte finds the block of 8 full and doubles it.
    bytes.push(8);
    EXPECT_EQ(bytes.capacity(), 16u);
    Vec<u8> appended;
    const u8 text[20] = {};
    // Twenty is more than the policy would give an empty vector, so the request itself sets the
    // capacity.
    appended.extend_from_slice(Slice<const u8>(text, 20));
    EXPECT_EQ(appended.capacity(), 20u);
}

TEST(Vec, InsertRemoveSwapRemoveSplitOff) {
    {
        Vec<Tracked> v = letters("abc");
        v.insert(0, Tracked("x"));
        v.insert(2, Tracked("y"));
        // The vector holds five elements here, so 5 is the end, the highest index insert accepts.
        v.insert(5, Tracked("z"));
        EXPECT_EQ(join(v), "x,a,y,b,c,z,");
        EXPECT_EQ(v.remove(1).text, "a");
        EXPECT_EQ(v.remove(4).text, "z");
        EXPECT_EQ(join(v), "x,y,b,c,");
        // The last element fills the hole, so order is lost: x,y,b,c becomes c,y,b. Index 2 is
        // then the last one and nothing has to move.
        EXPECT_EQ(v.swap_remove(0).text, "x");
        EXPECT_EQ(join(v), "c,y,b,");
        EXPECT_EQ(v.swap_remove(2).text, "b");
        EXPECT_EQ(join(v), "c,y,");
        Vec<Tracked> tail = letters("pqrs");
        // The first vector keeps the elements before 1, and the new one is sized for exactly the
        // three it receives.
        Vec<Tracked> rest = tail.split_off(1);
        EXPECT_EQ(join(tail), "p,");
        EXPECT_EQ(join(rest), "q,r,s,");
        EXPECT_EQ(rest.capacity(), 3u);
        EXPECT_EQ(tail.split_off(1).len(), 0u);
        Vec<Tracked> all = tail.split_off(0);
        EXPECT_EQ(join(all), "p,");
        EXPECT_TRUE(tail.is_empty());
        // The elements are moved over, which leaves the source empty but still usable.
        rest.append(all);
        EXPECT_EQ(join(rest), "q,r,s,p,");
        EXPECT_TRUE(all.is_empty());
        Option<Tracked> last = rest.pop();
        ASSERT_TRUE(last.is_some());
        EXPECT_EQ(last.value().text, "p");
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Vec, TruncateClearAndDestructionDropEveryElement) {
    {
        Vec<Tracked> v = letters("abcdef");
        EXPECT_EQ(Tracked::live, 6);
        v.truncate(10);
        EXPECT_EQ(Tracked::live, 6);
        v.truncate(4);
        EXPECT_EQ(Tracked::live, 4);
        v.clear();
        EXPECT_EQ(Tracked::live, 0);
        EXPECT_EQ(v.capacity(), 8u);  // clearing keeps the block
        // The old vector is already empty here, so just the two new elements count.
        v = letters("gh");
        v.resize(5, Tracked("i"));
        EXPECT_EQ(join(v), "g,h,i,i,i,");
        // When shrinking, the fill value is not used, but it is still built and destroyed, so it
        // must balance in the counter as well.
        v.resize(1, Tracked("unused"));
        EXPECT_EQ(join(v), "g,");
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Vec, CopiesAndMoves) {
    {
        Vec<Tracked> a = letters("abc");
        a.reserve(20);
        Vec<Tracked> b = a;
        EXPECT_EQ(b.capacity(), 3u);  // a copy has capacity equal to the length
        EXPECT_TRUE(a == b);
        Vec<Tracked> c = letters("wxyz");
        // The added room guarantees that three elements fit, so the assignment has no reason to
        // allocate.
        c.reserve(50);
        Tracked* const block = c.data();
        c = a;  // reuses the target's buffer
        EXPECT_EQ(c.data(), block);
        EXPECT_EQ(join(c), "a,b,c,");
        Vec<Tracked> d = static_cast<Vec<Tracked>&&>(c);
        EXPECT_EQ(d.data(), block);
        EXPECT_EQ(c.len(), 0u);
        EXPECT_EQ(c.capacity(), 0u);
        // The target still holds three elements, which must be destroyed before or as it takes
        // over the other block; the final count would show a leak.
        d = static_cast<Vec<Tracked>&&>(b);
        EXPECT_EQ(join(d), "a,b,c,");
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Vec, PushAndExtendFromTheVectorItself) {
    Vec<Tracked> v = letters("ab");
    // Without spare room the push must reallocate while its argument still refers into the old
    // block.
    v.shrink_to_fit();
    v.push(v[0]);  // the source element moves when the vector grows
    EXPECT_EQ(join(v), "a,b,a,");
    v.shrink_to_fit();
    // The slice points into the block that is being replaced, so its elements must be copied
    // before that block goes away.
    v.extend_from_slice(v.as_slice());
    EXPECT_EQ(join(v), "a,b,a,a,b,a,");
    Vec<u32> n = {1, 2, 3};
    n.extend_from_slice(n.as_slice().slice_unchecked(1, 3));
    EXPECT_EQ(n, (Vec<u32>{1, 2, 3, 2, 3}));
}

TEST(Vec, ShrinkAndReserve) {
    Vec<u32> v = {1, 2, 3};
    v.reserve(100);
    // 3 + 100 is more than doubling would give, so the capacity is exact.
    EXPECT_EQ(v.capacity(), 103u);
    v.shrink_to(10);
    EXPECT_EQ(v.capacity(), 10u);
    // The length is a floor: asking for 0 still keeps room for the three elements.
    v.shrink_to(0);
    EXPECT_EQ(v.capacity(), 3u);
    EXPECT_EQ(v, (Vec<u32>{1, 2, 3}));
    v.reserve_exact(1);
    // The exact form gives 3 + 1 = 4 where doubling would have given 6.
    EXPECT_EQ(v.capacity(), 4u);
    Result<Unit, alloc::TryReserveError> r = v.try_reserve(~usize{0});
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(r.error().is_capacity_overflow());
    EXPECT_EQ(v.capacity(), 4u);
    Vec<u8> bytes = {1, 2, 3};
    bytes.shrink_to(0);
    bytes.clear();
    // Shrinking an empty vector gives up its block, and the pointer returns to the alignment
    // address, 1 for a byte.
    bytes.shrink_to_fit();
    EXPECT_EQ(bytes.data(), reinterpret_cast<u8*>(1));
}

// A copy throws once `copies_left` copies have been made (never while negative).
struct ThrowsOnCopy {
    static inline int live = 0;
    static inline int copies_left = -1;  // negative: never throw
    ThrowsOnCopy() { ++live; }
    // Moves ignore the copy budget, so pushing temporaries and growing do not use it up.
    ThrowsOnCopy(ThrowsOnCopy&&) noexcept { ++live; }
    ThrowsOnCopy(const ThrowsOnCopy&) {
        // The throw comes before the count goes up, because no destructor runs for an object whose
        // constructor failed.
        if (copies_left == 0) throw 7;
        if (copies_left > 0) --copies_left;
        ++live;
    }
    ~ThrowsOnCopy() { --live; }
};

TEST(Vec, AThrowingCopyLeavesNoElementBehind) {
    {
        Vec<ThrowsOnCopy> v;
        for (int i = 0; i < 5; ++i) v.push(ThrowsOnCopy());
        // Two copies succeed and the third throws, so the constructor has to destroy the two it
        // made.
        ThrowsOnCopy::copies_left = 2;
        EXPECT_THROW((void)Vec<ThrowsOnCopy>(v), int);
        // The failed copy left the budget at 0, so it is set again to let this call also get two
        // elements in.
        ThrowsOnCopy::copies_left = 2;
        EXPECT_THROW(v.extend_from_slice(v.as_slice()), int);
        EXPECT_EQ(v.len(), 5u);
        // The budget is static and would otherwise make copies in later code throw.
        ThrowsOnCopy::copies_left = -1;
        EXPECT_EQ(ThrowsOnCopy::live, 5);
    }
    EXPECT_EQ(ThrowsOnCopy::live, 0);
}

TEST(Vec, RawPartsRoundTrip) {
    Vec<u16> v = {7, 8, 9};
    Vec<u16>::RawParts parts = v.into_raw_parts();
    EXPECT_EQ(parts.length, 3u);
    EXPECT_EQ(v.capacity(), 0u);
    Vec<u16> back = Vec<u16>::from_raw_parts(parts.ptr, parts.length, parts.capacity);
    EXPECT_EQ(back, (Vec<u16>{7, 8, 9}));
}

TEST(Vec, DebugIsAList) {
    EXPECT_EQ(render<"{:?}">(Vec<int>{1, 2, 3}), "[1, 2, 3]");
    EXPECT_EQ(render<"{:?}">(Vec<int>{}), "[]");
    // Each nesting level indents by four spaces and ends its items with a comma, while an empty
    // list stays on one line.
    EXPECT_EQ(render<"{:#?}">(Vec<Vec<int>>{{1}, {}}), "[\n    [\n        1,\n    ],\n    [],\n]");
}

TEST(VecDeathTest, IndexChecks) {
    // With three elements, 3 is a valid place to insert or split but not to remove or read, so 4
    // and 3 are the first failing indexes.
    Vec<int> v = {1, 2, 3};
    EXPECT_DEATH(v.insert(4, 0), "panicked at 'insertion index \\(is 4\\) should be <= len \\(is 3\\)', .*vec_test.cpp");
    EXPECT_DEATH((void)v.remove(3), "panicked at 'removal index \\(is 3\\) should be < len \\(is 3\\)'");
    EXPECT_DEATH((void)v.swap_remove(7), "panicked at 'swap_remove index \\(is 7\\) should be < len \\(is 3\\)'");
    EXPECT_DEATH((void)v.split_off(4), "panicked at '`at` split index \\(is 4\\) should be <= len \\(is 3\\)'");
    EXPECT_DEATH((void)v[3], "panicked at 'index out of bounds: the len is 3 but the index is 3'");
    EXPECT_DEATH(v.shrink_to(4), "panicked at 'Tried to shrink to a larger capacity'");
    EXPECT_DEATH(v.reserve(~usize{0}), "panicked at 'capacity overflow'");
}

}  // namespace
}  // namespace quon
