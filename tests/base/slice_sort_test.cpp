// The unstable sort against std::sort on the input shapes quicksorts trip
// over, plus what an untrustworthy comparison must not break.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/slice/sort.hpp"
#include "support/sort_contract.hpp"
#include "support/long_tests.hpp"

namespace quon::slice {
namespace {

enum class Shape { Random, Sorted, Reversed, Sawtooth, FewUnique, OrganPipe, SortedPlusTail, AllEqual };
constexpr Shape ALL_SHAPES[] = {Shape::Random,    Shape::Sorted,    Shape::Reversed,       Shape::Sawtooth,
                                Shape::FewUnique, Shape::OrganPipe, Shape::SortedPlusTail, Shape::AllEqual};

std::vector<u64> make(Shape shape, usize n, std::mt19937_64& rng) {
    std::vector<u64> v(n);
    for (usize i = 0; i < n; ++i) {
        switch (shape) {
            case Shape::Random: v[i] = rng(); break;
            case Shape::Sorted: v[i] = i; break;
            case Shape::Reversed: v[i] = n - i; break;
            case Shape::Sawtooth: v[i] = i % 37; break;
            case Shape::FewUnique: v[i] = rng() % 4; break;
            case Shape::OrganPipe: v[i] = i < n / 2 ? i : n - i; break;
            case Shape::SortedPlusTail: v[i] = i + 1 < n - n / 100 ? i : rng() % (n + 1); break;
            case Shape::AllEqual: v[i] = 7; break;
        }
    }
    return v;
}

std::vector<usize> lengths() {
    std::vector<usize> out;
    for (usize n = 0; n <= 130; ++n) out.push_back(n);
    for (usize n : {255u, 256u, 257u, 1000u, 4099u, 30001u}) out.push_back(n);
    return out;
}

TEST(SortUnstable, MatchesStdSortOnEveryShapeAndLength) {
    std::mt19937_64 rng(1);
    for (Shape shape : ALL_SHAPES) {
        for (usize n : lengths()) {
            std::vector<u64> v = make(shape, n, rng);
            std::vector<u64> expected = v;
            std::sort(expected.begin(), expected.end());
            sort_unstable(Slice<u64>(v.data(), v.size()));
            ASSERT_EQ(v, expected) << "shape " << static_cast<int>(shape) << " length " << n;
        }
    }
}

TEST(SortUnstable, CustomOrderAndNonTrivialElements) {
    std::mt19937_64 rng(2);
    std::vector<std::string> v;
    for (int i = 0; i < 5000; ++i) v.push_back(std::to_string(rng() % 1000) + std::string(rng() % 30, 'x'));
    std::vector<std::string> expected = v;
    std::sort(expected.begin(), expected.end(), std::greater<>());
    sort_unstable_by(Slice<std::string>(v.data(), v.size()),
                     [](const std::string& a, const std::string& b) { return a > b; });
    EXPECT_EQ(v, expected);
}

TEST(SortUnstable, ManyEqualKeysSortedByKeyOnly) {
    // Equal keys with distinct payloads: the key order must hold and every
    // (key, payload) pair must survive.
    std::mt19937_64 rng(3);
    std::vector<std::pair<u32, u32>> v(20000);
    for (u32 i = 0; i < v.size(); ++i) v[i] = {static_cast<u32>(rng() % 3), i};
    std::vector<std::pair<u32, u32>> before = v;
    sort_unstable_by(Slice<std::pair<u32, u32>>(v.data(), v.size()),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));
    std::sort(v.begin(), v.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(v, before);
}

// McIlroy's adversary ("A Killer Adversary for Quicksort", 1999): values are
// fixed lazily so that each pivot turns out to be nearly the smallest, and
// every partition is unbalanced. Without the heapsort fall-back this input
// takes about 2.3e8 comparisons; with it, about 2.2e6.
TEST(SortUnstable, AdversaryIsBoundedByHeapsortFallback) {
    const usize n = 50000;
    std::vector<usize> value(n, n);  // n is "gas": not yet decided, above all decided values
    usize solid = 0;
    usize candidate = n;
    u64 comparisons = 0;
    auto less = [&](const usize& x, const usize& y) {
        ++comparisons;
        if (value[x] == n && value[y] == n) value[x == candidate ? x : y] = solid++;
        if (value[x] == n)
            candidate = x;
        else if (value[y] == n)
            candidate = y;
        return value[x] < value[y];
    };
    std::vector<usize> items(n);
    for (usize i = 0; i < n; ++i) items[i] = i;
    // Three values fixed in descending order around the first pivot
    // candidate make the first pivot choice see disorder, so the sort does
    // not start with the linear sortedness check, which would otherwise fix
    // every value in ascending order and leave the adversary nothing to do.
    value[n / 4 - 1] = 2;
    value[n / 4] = 1;
    value[n / 4 + 1] = 0;
    solid = 3;
    sort_unstable_by(Slice<usize>(items.data(), n), less);
    for (usize i = 1; i < n; ++i) ASSERT_LE(value[items[i - 1]], value[items[i]]);
    const double bound = 8.0 * n * std::log2(static_cast<double>(n));
    EXPECT_LT(static_cast<double>(comparisons), bound) << comparisons;
}

const test::StringSort unstable = [](Slice<std::string> v, const test::StringLess& less) { sort_unstable_by(v, less); };

TEST(SortUnstable, ThrowingComparisonLeavesAPermutation) {
    test::check_throwing_comparison(unstable, {5u, 21u, 60u, 300u, 3000u}, 4, 12, 0);
}

TEST(SortUnstable, InconsistentComparisonStaysInsideAndKeepsElements) {
    test::check_inconsistent_comparisons(unstable,
                                         {0u, 1u, 2u, 19u, 20u, 21u, 49u, 50u, 51u, 129u, 256u, 257u, 1000u, 20000u}, 5);
}

// The helpers on their edge sizes: heapsort as used by the fall-back, and the
// recognisers of sorted and reversed input.
TEST(SortUnstable, HelpersOnShortAndPatternedSlices) {
    auto less = [](const u64& a, const u64& b) { return a < b; };
    std::mt19937_64 rng(6);
    for (usize n = 0; n < 70; ++n) {
        std::vector<u64> v = make(Shape::Random, n, rng);
        std::vector<u64> expected = v;
        std::sort(expected.begin(), expected.end());
        sorting::heapsort(v.data(), n, less);
        ASSERT_EQ(v, expected);
    }
    // Sorted: zero swaps in the pivot choice, finished without partitioning.
    std::vector<u64> sorted = make(Shape::Sorted, 200, rng);
    sorting::PivotChoice c = sorting::choose_pivot(sorted.data(), sorted.size(), less);
    EXPECT_TRUE(c.likely_sorted);
    EXPECT_TRUE(sorting::partial_insertion_sort(sorted.data(), sorted.size(), less));
    // Descending: all twelve exchanges, reversed by the pivot choice itself.
    std::vector<u64> desc = make(Shape::Reversed, 200, rng);
    c = sorting::choose_pivot(desc.data(), desc.size(), less);
    EXPECT_TRUE(c.likely_sorted);
    EXPECT_TRUE(std::is_sorted(desc.begin(), desc.end()));
    // Four swapped neighbour pairs are repaired and reported sorted; the
    // fifth repair is the last step, after which it gives up.
    std::vector<u64> nearly = make(Shape::Sorted, 100, rng);
    for (usize k = 0; k < 4; ++k) std::swap(nearly[10 + 10 * k], nearly[11 + 10 * k]);
    EXPECT_TRUE(sorting::partial_insertion_sort(nearly.data(), nearly.size(), less));
    EXPECT_TRUE(std::is_sorted(nearly.begin(), nearly.end()));
    nearly = make(Shape::Sorted, 100, rng);
    for (usize k = 0; k < 6; ++k) std::swap(nearly[10 + 10 * k], nearly[11 + 10 * k]);
    EXPECT_FALSE(sorting::partial_insertion_sort(nearly.data(), nearly.size(), less));
    // Short slices are not repaired at all.
    std::vector<u64> short_one = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    EXPECT_FALSE(sorting::partial_insertion_sort(short_one.data(), short_one.size(), less));
    // The equal-element partition takes the whole group of minimal keys.
    std::vector<u64> eq = {3, 1, 1, 5, 1, 9, 1, 2, 1};
    usize count = sorting::partition_equal(eq.data(), eq.size(), 1, less);
    EXPECT_EQ(count, 5u);
    for (usize i = 0; i < count; ++i) EXPECT_EQ(eq[i], 1u);
}

TEST(SortUnstable, LongRandomRuns) {
    if (!test::long_tests()) GTEST_SKIP() << "set QUON_LONG_TESTS=1";
    std::mt19937_64 rng(7);
    for (int round = 0; round < 50; ++round) {
        for (Shape shape : ALL_SHAPES) {
            std::vector<u64> v = make(shape, 100000 + rng() % 1000000, rng);
            std::vector<u64> expected = v;
            std::sort(expected.begin(), expected.end());
            sort_unstable(Slice<u64>(v.data(), v.size()));
            ASSERT_EQ(v, expected);
        }
    }
}

}  // namespace
}  // namespace quon::slice
