// Once: one run however many threads ask, poisoning by a throwing
// initialiser and by `OnceState::poison`, the forced run, the waiter list
// and its wake-up order, the impossible-state check and the Debug texts.
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosted/sync/once.hpp"
#include "hosted/thread/mod.hpp"
#include "support/string_sink.hpp"

namespace quon::sync {

// Reaches the state word of a `Once`.
struct OnceTestAccess {
    static std::atomic<usize>& word(Once& once) { return once.state_and_queue_; }
};

}  // namespace quon::sync

namespace quon {
namespace {

using sync::Once;
using sync::OnceState;
using sync::OnceTestAccess;
using test::render;
namespace od = sync::once_detail;

// Needs no dynamic initialisation.
constinit Once GLOBAL_ONCE;

TEST(OnceTest, RunsOnceAcrossThreadsAndPublishesItsWrites) {
    Once once;
    std::atomic<int> runs{0};
    int value = 0;  // written by the initialiser only; read after call_once
    std::vector<thread::JoinHandle<int>> handles;
    for (int i = 0; i < 8; ++i)
        handles.push_back(thread::spawn([&] {
            once.call_once([&] {
                ++runs;
                value = 42;
            });
            return value;
        }));
    for (auto& h : handles) EXPECT_EQ(static_cast<thread::JoinHandle<int>&&>(h).join().unwrap(), 42);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(once.is_completed());
    once.call_once([&] { ++runs; });
    once.call_once_force([&](OnceState&) { ++runs; });
    EXPECT_EQ(runs.load(), 1);

    GLOBAL_ONCE.call_once([] {});
    EXPECT_TRUE(GLOBAL_ONCE.is_completed());
}

TEST(OnceTest, ThrowingInitialiserPoisonsAndOnlyTheForcedRunRecovers) {
    Once once;
    EXPECT_THROW(once.call_once([] { throw std::runtime_error("init failed"); }), std::runtime_error);
    EXPECT_FALSE(once.is_completed());
    EXPECT_EQ(OnceTestAccess::word(once).load(), od::POISONED);
    EXPECT_DEATH(once.call_once([] {}), "panicked at 'Once instance has previously been poisoned'");

    // A forced run that throws leaves it poisoned, too.
    EXPECT_THROW(once.call_once_force([](OnceState&) { throw 1; }), int);
    EXPECT_EQ(OnceTestAccess::word(once).load(), od::POISONED);

    bool saw_poisoned = false;
    once.call_once_force([&](OnceState& state) { saw_poisoned = state.poisoned(); });
    EXPECT_TRUE(saw_poisoned);
    EXPECT_TRUE(once.is_completed());
    once.call_once([] { FAIL() << "ran again"; });
}

TEST(OnceTest, PoisonFromTheStateLeavesItPoisoned) {
    Once once;
    std::string debug;
    once.call_once_force([&](OnceState& state) {
        EXPECT_FALSE(state.poisoned());
        debug = render<"{:?}">(state);
        state.poison();
    });
    EXPECT_EQ(debug, "OnceState { poisoned: false, set_state_on_drop_to: 3 }");
    EXPECT_FALSE(once.is_completed());
    EXPECT_EQ(OnceTestAccess::word(once).load(), od::POISONED);
    bool poisoned = false;
    once.call_once_force([&](OnceState& state) { poisoned = state.poisoned(); });
    EXPECT_TRUE(poisoned);
    EXPECT_TRUE(once.is_completed());
}

// The waiters queued behind a running initialiser, most recent first.
std::vector<u64> queued_ids(Once& once) {
    std::vector<u64> ids;
    const usize word = OnceTestAccess::word(once).load(std::memory_order_acquire);
    if ((word & od::STATE_MASK) != od::RUNNING) return ids;
    for (auto* w = reinterpret_cast<od::Waiter*>(word & ~od::STATE_MASK); w != nullptr;
         w = reinterpret_cast<od::Waiter*>(w->next))
        ids.push_back(w->thread.value().id().as_u64());
    return ids;
}

TEST(OnceTest, WaitersAreQueuedAndWokenMostRecentFirst) {
    Once once;
    std::vector<u64> arrival;
    std::vector<u64> list;
    std::vector<thread::JoinHandle<bool>> waiters;
    once.call_once([&] {
        for (usize k = 0; k < 4; ++k) {
            waiters.push_back(thread::spawn([&] {
                bool ran = false;
                once.call_once([&] { ran = true; });
                return once.is_completed() && !ran;
            }));
            arrival.push_back(waiters.back().thread().id().as_u64());
            // Bounded wait for this waiter to be queued before the next starts.
            for (int i = 0; i < 200000 && queued_ids(once).size() != k + 1; ++i) thread::yield_now();
            ASSERT_EQ(queued_ids(once).size(), k + 1);
        }
        list = queued_ids(once);
    });
    // The guard walks the list from its head: the most recent arrival first.
    EXPECT_EQ(list, std::vector<u64>(arrival.rbegin(), arrival.rend()));
    for (auto& w : waiters) EXPECT_TRUE(static_cast<thread::JoinHandle<bool>&&>(w).join().unwrap());
    EXPECT_EQ(OnceTestAccess::word(once).load(), od::COMPLETE);
}

TEST(OnceTest, WaitersSeeAPoisonedEndAsPoisoned) {
    Once once;
    thread::JoinHandle<bool>* waiter = nullptr;
    Option<thread::JoinHandle<bool>> handle;
    EXPECT_THROW(once.call_once([&] {
        handle = Some(thread::spawn([&] {
            bool forced_poisoned = false;
            once.call_once_force([&](OnceState& s) { forced_poisoned = s.poisoned(); });
            return forced_poisoned;
        }));
        waiter = &handle.value();
        for (int i = 0; i < 200000 && queued_ids(once).empty(); ++i) thread::yield_now();
        throw std::runtime_error("poison");
    }),
                 std::runtime_error);
    ASSERT_NE(waiter, nullptr);
    // The waiter woke, found POISONED and ran its forced initialiser.
    EXPECT_TRUE(static_cast<thread::JoinHandle<bool>&&>(*waiter).join().unwrap());
    EXPECT_TRUE(once.is_completed());
}

TEST(OnceDeathTest, ImpossibleStatePanics) {
    Once once;
    OnceTestAccess::word(once).store(4);  // a queue address with the state bits of INCOMPLETE
    EXPECT_DEATH(once.call_once([] {}), "panicked at 'assertion failed: state_and_queue & STATE_MASK == RUNNING'");
}

TEST(OnceTest, DebugIsPadded) {
    Once once;
    EXPECT_EQ(render<"{:?}">(once), "Once { .. }");
    EXPECT_EQ(render<"{:>13?}">(once), "  Once { .. }");
}

}  // namespace
}  // namespace quon
