// The stable sort against std::stable_sort, with (key, original index) pairs
// so that any reordering of equal keys shows; and the vector forms of all
// four sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "heap/slice/sort.hpp"
#include "support/sort_contract.hpp"

namespace quon::slice {
namespace {

using Item = std::pair<u32, u32>;  // (key, original index)

std::vector<Item> make(int shape, usize n, std::mt19937& rng) {
    std::vector<Item> v(n);
    for (usize i = 0; i < n; ++i) {
        u32 key = 0;
        switch (shape) {
            case 0: key = static_cast<u32>(rng() % (n + 1)); break;        // random, some repeats
            case 1: key = static_cast<u32>(i / 3); break;                  // sorted with equal neighbours
            case 2: key = static_cast<u32>((n - i) / 2); break;            // descending with equal pairs
            case 3: key = static_cast<u32>(i % 17); break;                 // sawtooth
            case 4: key = static_cast<u32>(rng() % 3); break;              // few unique
            case 5: key = static_cast<u32>(i < n / 2 ? i : n - i); break;  // organ pipe
            case 6: key = static_cast<u32>(i < n / 2 ? n - i : i); break;  // descending run, then ascending
        }
        v[i] = {key, static_cast<u32>(i)};
    }
    return v;
}

bool by_key(const Item& a, const Item& b) { return a.first < b.first; }

TEST(SortStable, MatchesStdStableSortAndKeepsEqualKeysInOrder) {
    std::mt19937 rng(11);
    std::vector<usize> lengths;
    for (usize n = 0; n <= 70; ++n) lengths.push_back(n);
    for (usize n : {127u, 128u, 129u, 1000u, 4097u, 50000u}) lengths.push_back(n);
    for (int shape = 0; shape <= 6; ++shape) {
        for (usize n : lengths) {
            std::vector<Item> v = make(shape, n, rng);
            std::vector<Item> expected = v;
            std::stable_sort(expected.begin(), expected.end(), by_key);
            sort_by(Slice<Item>(v.data(), v.size()), by_key);
            ASSERT_EQ(v, expected) << "shape " << shape << " length " << n;
        }
    }
}

TEST(SortStable, VectorFormsOfAllFourSorts) {
    Vec<int> a = {5, 3, 9, 1, 3, 7, 0, 2, 8, 6, 4, 11, 10, 15, 13, 12, 14, 19, 18, 17, 16, 20, 22, 21};
    Vec<int> b = a, c = a, d = a;
    sort(a);
    sort_unstable(b);
    sort_by(c, [](int x, int y) { return x > y; });
    sort_unstable_by(d, [](int x, int y) { return x > y; });
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    EXPECT_TRUE(std::is_sorted(c.begin(), c.end(), std::greater<>()));
    EXPECT_TRUE(std::equal(c.begin(), c.end(), d.begin(), d.end()));
    Vec<int> empty;
    sort(empty);
    EXPECT_TRUE(empty.is_empty());
}

const test::StringSort stable = [](Slice<std::string> v, const test::StringLess& less) { sort_by(v, less); };

TEST(SortStable, ThrowingComparisonLeavesAPermutation) {
    test::check_throwing_comparison(stable, {7u, 20u, 21u, 64u, 500u, 5000u}, 12, 14, 23);
}

TEST(SortStable, InconsistentComparisonStaysInsideAndKeepsElements) {
    test::check_inconsistent_comparisons(stable, {0u, 1u, 2u, 20u, 21u, 22u, 100u, 1000u, 20000u}, 13);
}

}  // namespace
}  // namespace quon::slice
