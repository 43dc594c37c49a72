// `Shared<T>` and `Weak<T>`: the counts, when the value dies, upgrades after
// that, exclusive access, and concurrent cloning and dropping.
#include <atomic>
#include <csignal>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "hosted/sync/shared.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using sync::Shared;
using sync::Weak;
using test::render;

// Counts its destructions into a counter that outlives it.
struct Probe {
    // Not owned. The counter must be declared before the handles in each test, since locals die in
    // reverse order and the destructor still writes through this pointer.
    std::atomic<int>* drops;
    int value;
    Probe(std::atomic<int>* d, int v) : drops(d), value(v) {}
    // Atomic because the last handle may go away on any thread. A temporary Probe copied into the
    // block would also be counted, so a zero count after make shows there was none.
    ~Probe() { drops->fetch_add(1); }
};

TEST(SharedTest, CountsFollowTheHandles) {
    std::atomic<int> drops{0};
    Shared<Probe> a = Shared<Probe>::make(&drops, 4);
    EXPECT_EQ(a.strong_count(), 1u);
    EXPECT_EQ(a.weak_count(), 0u);
    {
        Shared<Probe> b = a.clone();
        // The copy constructor counts just as clone() does: a, b and c make 3.
        Shared<Probe> c = b;
        EXPECT_EQ(a.strong_count(), 3u);
        EXPECT_TRUE(Shared<Probe>::ptr_eq(a, c));
        Weak<Probe> w = c.downgrade();
        Weak<Probe> w2 = w.clone();
        EXPECT_EQ(a.weak_count(), 2u);
        EXPECT_EQ(w.strong_count(), 3u);
        EXPECT_EQ(w.weak_count(), 2u);
        EXPECT_EQ(b->value, 4);
        // Moving takes over b's reference, so the count stays 3 where a copy would give 4. The
        // emptied b must then give nothing back at the closing brace, or the count of 1 below
        // would be off.
        Shared<Probe> moved = static_cast<Shared<Probe>&&>(b);
        EXPECT_EQ(a.strong_count(), 3u);
    }
    EXPECT_EQ(a.strong_count(), 1u);
    EXPECT_EQ(a.weak_count(), 0u);
    EXPECT_EQ(drops.load(), 0);
    // Equal values in separate allocations are not ptr_eq. The temporary dies at the end of this
    // statement, which accounts for the single drop checked next.
    EXPECT_FALSE(Shared<Probe>::ptr_eq(a, Shared<Probe>::make(&drops, 4)));
    EXPECT_EQ(drops.load(), 1);
}

TEST(SharedTest, LastStrongDropsTheValueAndWeakCannotUpgradeAfter) {
    std::atomic<int> drops{0};
    // Declared outside the block so that it outlives both strong handles.
    Weak<Probe> weak;
    {
        Shared<Probe> a = Shared<Probe>::make(&drops, 9);
        weak = a.downgrade();
        Option<Shared<Probe>> up = weak.upgrade();
        ASSERT_TRUE(up.is_some());
        EXPECT_EQ(up.value()->value, 9);
        EXPECT_EQ(a.strong_count(), 2u);
    }
    EXPECT_EQ(drops.load(), 1);  // the block lives on for `weak`, the value does not
    EXPECT_TRUE(weak.upgrade().is_none());
    EXPECT_EQ(weak.strong_count(), 0u);
    // With no strong handle left the weak count reads 0, even though `weak` itself still exists.
    EXPECT_EQ(weak.weak_count(), 0u);

    const Weak<Probe> empty;
    EXPECT_TRUE(empty.upgrade().is_none());
    EXPECT_EQ(empty.strong_count(), 0u);
    EXPECT_TRUE(Weak<Probe>::ptr_eq(empty, Weak<Probe>()));
    EXPECT_FALSE(Weak<Probe>::ptr_eq(empty, weak));
}

TEST(SharedTest, GetMutOnlyForTheOnlyHandle) {
    Shared<int> a = Shared<int>::make(1);
    ASSERT_NE(a.get_mut(), nullptr);
    *a.get_mut() = 2;
    {
        Shared<int> b = a;
        EXPECT_EQ(a.get_mut(), nullptr);
    }
    {
        // A weak handle also rules out exclusive access, because it could be upgraded while the
        // mutable pointer is in use.
        Weak<int> w = a.downgrade();
        EXPECT_EQ(a.get_mut(), nullptr);
    }
    ASSERT_NE(a.get_mut(), nullptr);
    EXPECT_EQ(*a, 2);
    EXPECT_EQ(a.weak_count(), 0u);  // the check restored the weak count
}

TEST(SharedTest, RawRoundTripKeepsTheReference) {
    std::atomic<int> drops{0};
    Shared<Probe> a = Shared<Probe>::make(&drops, 3);
    // The temporary copy raises the count to 2, and into_raw gives up the handle without releasing
    // its reference.
    Probe* raw = Shared<Probe>(a).into_raw();
    EXPECT_EQ(raw, a.get());
    EXPECT_EQ(a.strong_count(), 2u);
    // from_raw adopts the outstanding reference instead of adding one, so the count stays 2. Each
    // into_raw needs exactly one from_raw.
    Shared<Probe> back = Shared<Probe>::from_raw(raw);
    EXPECT_TRUE(Shared<Probe>::ptr_eq(a, back));
    EXPECT_EQ(a.strong_count(), 2u);
}

TEST(SharedTest, FormatsAsTheValue) {
    EXPECT_EQ(render<"{:?}">(Shared<str>::make("a\"b")), "\"a\\\"b\"");
    EXPECT_EQ(render<"{:>4}">(Shared<i32>::make(7)), "   7");
    const Shared<i32> s = Shared<i32>::make(7);
    // The value is alive here, yet a weak handle prints a fixed text instead of it.
    EXPECT_EQ(render<"{:?}">(s.downgrade()), "(Weak)");
}

TEST(SharedTest, ConcurrentClonesDropsAndUpgradesBalance) {
    std::atomic<int> drops{0};
    Shared<Probe> root = Shared<Probe>::make(&drops, 1);
    const Weak<Probe> weak = root.downgrade();
    constexpr int threads = 4;
    constexpr int rounds = 20000;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // `t` is captured by value because the loop changes it; the references stay valid because
        // every thread is joined before this scope ends.
        pool.emplace_back([&root, &weak, t] {
            Shared<Probe> mine = root;
            for (int i = 0; i < rounds; ++i) {
                Shared<Probe> c = mine.clone();
                // Adding t staggers the upgrades: thread 0 does them at i = 0, 3, 6 and thread 1
                // at i = 2, 5, 8.
                if ((i + t) % 3 == 0) {
                    Option<Shared<Probe>> up = weak.upgrade();
                    EXPECT_TRUE(up.is_some());
                }
                if (i % 7 == 0) Weak<Probe> w = c.downgrade();
            }
        });
    }
    for (std::thread& t : pool) t.join();
    // A lost or doubled update in any thread would leave this off 1. The remaining weak count is
    // `weak` itself.
    EXPECT_EQ(root.strong_count(), 1u);
    EXPECT_EQ(root.weak_count(), 1u);
    EXPECT_EQ(drops.load(), 0);
}

TEST(SharedTest, LastDropAmongRacingThreadsDestroysOnce) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> drops{0};
        std::vector<Shared<Probe>> handles;
        {
            Shared<Probe> first = Shared<Probe>::make(&drops, round);
            for (int t = 0; t < 4; ++t) handles.push_back(first);
        }
        // Must come before the loop below moves the handles out of the vector.
        Weak<Probe> weak = handles[0].downgrade();
        std::vector<std::thread> pool;
        for (Shared<Probe>& h : handles)
            pool.emplace_back([mine = std::move(h), &weak]() mutable {
                Option<Shared<Probe>> up = weak.upgrade();
                if (up.is_some()) {
                    EXPECT_GE(up.value()->value, 0);
                }
                // `gone` is destroyed before `up`, so the final release may come from an upgraded
                // handle as well as an original one.
                Shared<Probe> gone = std::move(mine);
            });
        for (std::thread& t : pool) t.join();
        // 0 would mean a leaked value, 2 a double destruction.
        EXPECT_EQ(drops.load(), 1);
        EXPECT_TRUE(weak.upgrade().is_none());
    }
}

// The count is written straight into the block, found by stepping back from the value pointer by
// the offset of `storage`, as cloning up to the limit would take too long. The copy must then
// raise SIGABRT; the empty pattern accepts any error output.
TEST(SharedDeathTest, IncrementPastTheLimitAborts) {
    EXPECT_EXIT(
        {
            Shared<int> a = Shared<int>::make(0);
            using Inner = sync::detail::SharedInner<int>;
            int* raw = Shared<int>(a).into_raw();
            Inner* inner = reinterpret_cast<Inner*>(reinterpret_cast<unsigned char*>(raw) - offsetof(Inner, storage));
            inner->strong.store(sync::detail::MAX_REFCOUNT + 1);
            Shared<int> b = a;
        },
        testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
}  // namespace quon
