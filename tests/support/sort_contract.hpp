// The contracts every slice sort keeps whatever its comparison does, shared
// by the tests of the unstable and the stable sort: a comparison that throws
// part-way, or one that is no order at all, leaves the slice a permutation of
// what it was, and the sort never touches memory outside it (the sanitizer
// build watches each vector's exact allocation).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"

namespace quon::test {

using StringLess = std::function<bool(const std::string&, const std::string&)>;
// Sorts the slice with the comparison.
using StringSort = std::function<void(Slice<std::string>, const StringLess&)>;

struct SortAborted {};

inline void expect_same_elements(std::vector<std::string> after, std::vector<std::string> before, usize n) {
    std::sort(after.begin(), after.end());
    std::sort(before.begin(), before.end());
    ASSERT_EQ(after, before) << n;
}

// 40 rounds per length: a comparison that throws after a random number of
// calls (up to `calls_per_element` per element).
inline void check_throwing_comparison(const StringSort& sort, std::initializer_list<usize> lengths, u64 seed,
                                      usize calls_per_element, usize padding) {
    std::mt19937_64 rng(seed);
    for (usize n : lengths) {
        for (int round = 0; round < 40; ++round) {
            std::vector<std::string> v(n);
            for (auto& s : v) s = std::to_string(rng() % (n / 2 + 1)) + std::string(rng() % (padding + 1), 'q');
            const std::vector<std::string> before = v;
            usize budget = rng() % (n * calls_per_element + 1);
            const StringLess less = [&](const std::string& a, const std::string& b) {
                if (budget-- == 0) throw SortAborted{};
                return a < b;
            };
            try {
                sort(Slice<std::string>(v.data(), v.size()), less);
            } catch (const SortAborted&) {
            }
            expect_same_elements(v, before, n);
        }
    }
}

// Comparisons that are no order: random answers, always true, always false,
// and a non-strict one.
inline void check_inconsistent_comparisons(const StringSort& sort, std::initializer_list<usize> lengths, u64 seed) {
    std::mt19937_64 rng(seed);
    const std::vector<StringLess> comparisons = {
        [&](const std::string&, const std::string&) { return (rng() & 1) != 0; },
        [](const std::string&, const std::string&) { return true; },
        [](const std::string&, const std::string&) { return false; },
        [](const std::string& a, const std::string& b) { return a.size() <= b.size(); },
    };
    for (const StringLess& cmp : comparisons) {
        for (usize n : lengths) {
            std::vector<std::string> v(n);
            for (auto& s : v) s = std::string(rng() % 20, static_cast<char>('a' + rng() % 26));
            const std::vector<std::string> before = v;
            sort(Slice<std::string>(v.data(), v.size()), cmp);
            expect_same_elements(v, before, n);
        }
    }
}

}  // namespace quon::test
