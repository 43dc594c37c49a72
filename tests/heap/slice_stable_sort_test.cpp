// The stable sort against std::stable_sort, with (key, original index) pairs
// so that any reordering of equal keys shows; and the vector forms of all
// four sorts.
//
// The sort takes two paths by element type: elements that are copied as
// bytes (Item) and elements that need moving (Named, whose key is a string),
// so each check runs on both. Lengths and shapes are chosen to reach every
// part: insertion alone (up to 20), stretches sorted as a whole with the
// buffer as scratch space (short natural runs; chunks of up to 4096 and the
// odd and even numbers of passes), natural runs kept as they are (32 and
// longer), and merges that gallop on either side in either direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "heap/slice/sort.hpp"
#include "support/long_tests.hpp"
#include "support/sort_contract.hpp"

namespace quon::slice {
namespace {

using Item = std::pair<u32, u32>;  // (key, original index)

// The same, as an element that needs moving: the key is spelled out as a
// string whose order is the key's order.
struct Named {
    std::string key;
    u32 index;

    friend bool operator==(const Named&, const Named&) = default;
};

Named named(const Item& item) {
    std::string key = std::to_string(item.first);
    return Named{std::string(10 - key.size(), '0') + key, item.second};
}

enum class Shape {
    Random,          // random keys with some repeats
    SortedPairs,     // ascending, three equal neighbours each
    DescendingPairs, // descending with equal pairs
    Sawtooth,        // ascending runs of 17
    FewUnique,       // three keys
    OrganPipe,
    DescendThenAscend,
    SortedTail,      // sorted, then 1% random: one long run and a few chunks
    RandomRuns,      // ascending and descending runs of 1 to 64
    Interleaved,     // two sorted sequences dealt alternately in blocks
    Blocks,          // long stretches of equal keys in random order
};
constexpr Shape ALL_SHAPES[] = {Shape::Random,          Shape::SortedPairs, Shape::DescendingPairs,
                                Shape::Sawtooth,        Shape::FewUnique,   Shape::OrganPipe,
                                Shape::DescendThenAscend, Shape::SortedTail, Shape::RandomRuns,
                                Shape::Interleaved,     Shape::Blocks};

std::vector<Item> make(Shape shape, usize n, std::mt19937& rng) {
    std::vector<Item> v(n);
    usize run_left = 0;
    bool run_up = true;
    u32 run_key = 0;
    for (usize i = 0; i < n; ++i) {
        u32 key = 0;
        switch (shape) {
            case Shape::Random: key = static_cast<u32>(rng() % (n + 1)); break;
            case Shape::SortedPairs: key = static_cast<u32>(i / 3); break;
            case Shape::DescendingPairs: key = static_cast<u32>((n - i) / 2); break;
            case Shape::Sawtooth: key = static_cast<u32>(i % 17); break;
            case Shape::FewUnique: key = static_cast<u32>(rng() % 3); break;
            case Shape::OrganPipe: key = static_cast<u32>(i < n / 2 ? i : n - i); break;
            case Shape::DescendThenAscend: key = static_cast<u32>(i < n / 2 ? n - i : i); break;
            case Shape::SortedTail: key = static_cast<u32>(i < n - n / 100 ? i : rng() % (n + 1)); break;
            case Shape::RandomRuns:
                if (run_left == 0) {
                    run_left = 1 + rng() % 64;
                    run_up = rng() % 2 == 0;
                    run_key = static_cast<u32>(rng() % (n + 1));
                }
                --run_left;
                run_key = run_up ? run_key + static_cast<u32>(rng() % 3) : run_key - static_cast<u32>(rng() % 3);
                key = run_key;
                break;
            case Shape::Interleaved: key = static_cast<u32>((i / 50) % 2 == 0 ? i : i + n / 3); break;
            case Shape::Blocks: key = static_cast<u32>((i / 700 * 7919) % 13); break;
        }
        v[i] = {key, static_cast<u32>(i)};
    }
    return v;
}

bool by_key(const Item& a, const Item& b) { return a.first < b.first; }
bool by_name(const Named& a, const Named& b) { return a.key < b.key; }

// Sorts a copy of `items` with both element kinds and compares each with
// std::stable_sort.
void check_both_kinds(const std::vector<Item>& items, const std::string& what) {
    std::vector<Item> v = items;
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), by_key);
    sort_by(Slice<Item>(v.data(), v.size()), by_key);
    ASSERT_EQ(v, expected) << what;

    std::vector<Named> w;
    for (const Item& item : items) w.push_back(named(item));
    std::vector<Named> expected_named;
    for (const Item& item : expected) expected_named.push_back(named(item));
    sort_by(Slice<Named>(w.data(), w.size()), by_name);
    ASSERT_EQ(w, expected_named) << what << " (moved elements)";
}

TEST(SortStable, MatchesStdStableSortOnEveryShapeAndLength) {
    std::mt19937 rng(11);
    std::vector<usize> lengths;
    for (usize n = 0; n <= 70; ++n) lengths.push_back(n);
    // Chunks: the longest is 4096 (even pass count), shorter ones when the
    // buffer is shorter; odd pass counts in between.
    for (usize n : {127u, 128u, 129u, 1000u, 2049u, 4097u, 8193u, 50000u}) lengths.push_back(n);
    for (Shape shape : ALL_SHAPES) {
        for (usize n : lengths) {
            check_both_kinds(make(shape, n, rng), "shape " + std::to_string(static_cast<int>(shape)) +
                                                      " length " + std::to_string(n));
        }
    }
}

// Random lengths and key ranges, so that duplicate keys come in every
// density; under QUON_LONG_TESTS=1 more and longer cases.
TEST(SortStable, MatchesStdStableSortOnRandomInputs) {
    std::mt19937 rng(23);
    const usize cases = test::cases(60, 3000);
    const usize longest = test::long_tests() ? 300000 : 20000;
    for (usize c = 0; c < cases; ++c) {
        const usize n = rng() % 4 == 0 ? rng() % 100 : rng() % longest;
        const u32 keys = 1u + static_cast<u32>(rng() % (rng() % 2 == 0 ? 8 : n + 1));
        std::vector<Item> items(n);
        for (usize i = 0; i < n; ++i) items[i] = {static_cast<u32>(rng() % keys), static_cast<u32>(i)};
        // Now and then presort part of it, so that natural runs and
        // galloping meet random stretches.
        if (n > 1 && rng() % 3 == 0) {
            const usize from = rng() % n;
            const usize to = from + rng() % (n - from);
            std::stable_sort(items.begin() + static_cast<long>(from), items.begin() + static_cast<long>(to), by_key);
        }
        check_both_kinds(items, "case " + std::to_string(c) + " length " + std::to_string(n));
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
    test::check_throwing_comparison(stable, {7u, 20u, 21u, 64u, 500u, 3000u, 5000u}, 12, 14, 23);
}

TEST(SortStable, InconsistentComparisonStaysInsideAndKeepsElements) {
    test::check_inconsistent_comparisons(stable, {0u, 1u, 2u, 20u, 21u, 22u, 100u, 1000u, 20000u}, 13);
}

// The same two contracts for elements copied as bytes, whose merges read
// elements they have already written elsewhere and recover from a broken
// order by copying: a comparison that throws after a random number of
// calls, and ones that are no order at all.
std::vector<u64> random_words(usize n, std::mt19937_64& rng) {
    std::vector<u64> v(n);
    for (u64& x : v) x = rng() % (n / 2 + 1);
    return v;
}

void expect_same_words(std::vector<u64> after, std::vector<u64> before, usize n) {
    std::sort(after.begin(), after.end());
    std::sort(before.begin(), before.end());
    ASSERT_EQ(after, before) << n;
}

TEST(SortStable, ThrowingComparisonLeavesAPermutationOfCopiedElements) {
    std::mt19937_64 rng(31);
    for (usize n : {7u, 21u, 64u, 500u, 3000u, 9000u}) {
        for (int round = 0; round < 40; ++round) {
            std::vector<u64> v = random_words(n, rng);
            if (round % 4 == 0) std::sort(v.begin(), v.end() - static_cast<long>(n / 10));
            const std::vector<u64> before = v;
            usize budget = rng() % (n * 20 + 1);
            auto less = [&](u64 a, u64 b) {
                if (budget-- == 0) throw test::SortAborted{};
                return a < b;
            };
            try {
                sort_by(Slice<u64>(v.data(), v.size()), less);
            } catch (const test::SortAborted&) {
            }
            expect_same_words(v, before, n);
        }
    }
}

TEST(SortStable, InconsistentComparisonKeepsCopiedElements) {
    std::mt19937_64 rng(37);
    const std::vector<std::function<bool(u64, u64)>> comparisons = {
        [&](u64, u64) { return (rng() & 1) != 0; },
        [](u64, u64) { return true; },
        [](u64, u64) { return false; },
        [](u64 a, u64 b) { return a <= b; },
        [&](u64 a, u64 b) { return rng() % 16 == 0 ? b < a : a < b; },  // mostly right
    };
    for (const auto& cmp : comparisons) {
        for (usize n : {0u, 1u, 2u, 20u, 21u, 22u, 100u, 1000u, 8193u, 40000u}) {
            std::vector<u64> v = random_words(n, rng);
            const std::vector<u64> before = v;
            sort_by(Slice<u64>(v.data(), v.size()), cmp);
            expect_same_words(v, before, n);
        }
    }
}

}  // namespace
}  // namespace quon::slice
