// The channel's blocking tokens, the waiting-sender queue and the error
// types' texts and conversions.
#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "hosted/sync/mpsc/blocking.hpp"
#include "hosted/sync/mpsc/error.hpp"
#include "hosted/sync/mpsc/sync.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/thread/mod.hpp"
#include "hosted/time/instant.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using namespace sync::mpsc;
namespace mpsc = ::quon::sync::mpsc;
using sys::unix::fault::Call;
using test::render;
namespace fault = sys::unix::fault;

// The channel's wait token relies on a woken flag as well as on the thread's parker. This test
// separates the two: it drains the parker by hand, then checks that the flag alone decides what
// later calls do.
TEST(BlockingTokenTest, SecondSignalReturnsFalseAndWakesNobody) {
    blocking::Tokens pair = blocking::tokens();
    fault::Scope scope;
    EXPECT_TRUE(pair.signal.signal());
    // The first signal left a notification on this thread's parker; consume it.
    thread::park();
    // A clone shares the waiter's record with the original, so it finds the waiter already woken
    // and reports false.
    EXPECT_FALSE(pair.signal.clone().signal());
    // Nobody was unparked: a timed park waits (the pending-notification path
    // would make no timed wait).
    fault::record();
    // If the second signal had left a notification, this park would consume it and return at once,
    // and the count below would be 0 instead of 1.
    thread::park_timeout(time::Duration::from_millis(1));
    EXPECT_EQ(fault::count_of(Call::CondTimedwait), 1u);
    static_cast<blocking::WaitToken&&>(pair.wait).wait();  // already woken: returns
}

TEST(BlockingTokenTest, PastDeadlineReturnsFalseWithoutParking) {
    blocking::Tokens pair = blocking::tokens();
    // Taken before the wait, so on a monotonic clock the deadline has been reached by the time it
    // is compared.
    const time::Instant past = time::Instant::now();
    fault::Scope scope;
    fault::record();
    EXPECT_FALSE(static_cast<blocking::WaitToken&&>(pair.wait).wait_max_until(past));
    EXPECT_EQ(fault::count_of(Call::CondTimedwait), 0u);

    // The woken flag takes precedence over the deadline: a waiter signalled before an expired
    // deadline still reports true.
    blocking::Tokens woken = blocking::tokens();
    EXPECT_TRUE(woken.signal.signal());
    EXPECT_TRUE(static_cast<blocking::WaitToken&&>(woken.wait).wait_max_until(past));
}

TEST(BlockingTokenTest, AnotherThreadWakesTheWaiter) {
    // The slot points into the waiter's stack frame, which stays alive only while that thread is
    // blocked in `wait`. The token must therefore be cloned before anything signals it.
    std::atomic<blocking::SignalToken*> slot{nullptr};
    auto handle = thread::spawn([&] {
        blocking::Tokens pair = blocking::tokens();
        slot.store(&pair.signal);
        static_cast<blocking::WaitToken&&>(pair.wait).wait();
        return true;
    });
    blocking::SignalToken* signal = nullptr;
    // The spin is bounded, so a waiter that never publishes its token fails the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 200000 && (signal = slot.load()) == nullptr; ++i) thread::yield_now();
    ASSERT_NE(signal, nullptr);
    blocking::SignalToken mine = signal->clone();  // the waiter's record outlives its stack this way
    EXPECT_TRUE(mine.signal());
    EXPECT_TRUE(static_cast<decltype(handle)&&>(handle).join().unwrap());
    EXPECT_FALSE(mine.signal());
}

TEST(WaitQueueTest, DequeuesInArrivalOrder) {
    mpsc::sync::Queue queue;
    EXPECT_TRUE(queue.dequeue().is_none());
    // The queue links the caller's nodes by address, so they have to stay in place while they are
    // queued.
    mpsc::sync::Node a, b, c;
    blocking::WaitToken wa = queue.enqueue(&a);
    blocking::WaitToken wb = queue.enqueue(&b);
    blocking::WaitToken wc = queue.enqueue(&c);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &c);
    // Each dequeued token wakes its own wait token, and only that one.
    const time::Instant past = time::Instant::now();
    Option<blocking::SignalToken> first = queue.dequeue();
    ASSERT_TRUE(first.is_some());
    // Dequeueing moves the token out and clears the link, which leaves the node ready to be queued
    // again.
    EXPECT_TRUE(a.token.is_none() && a.next == nullptr);
    EXPECT_TRUE(first.value().signal());
    // All three wait tokens belong to this thread. An expired deadline turns each wait into a
    // query of its own flag, without parking.
    EXPECT_TRUE(static_cast<blocking::WaitToken&&>(wa).wait_max_until(past));
    EXPECT_FALSE(static_cast<blocking::WaitToken&&>(wb).wait_max_until(past));
    Option<blocking::SignalToken> second = queue.dequeue();
    ASSERT_TRUE(second.is_some());
    EXPECT_TRUE(second.value().signal());
    EXPECT_FALSE(static_cast<blocking::WaitToken&&>(wc).wait_max_until(past));
    // Re-queueing a node replaces its token.
    blocking::WaitToken wa2 = queue.enqueue(&a);
    // `c` was still queued when `a` came back, so the third token is the one for `c` and the
    // fourth is the new one for `a`.
    Option<blocking::SignalToken> third = queue.dequeue();
    ASSERT_TRUE(third.is_some());
    Option<blocking::SignalToken> fourth = queue.dequeue();
    ASSERT_TRUE(fourth.is_some());
    EXPECT_TRUE(queue.dequeue().is_none());
    EXPECT_TRUE(fourth.value().signal());  // a's new token
    EXPECT_TRUE(static_cast<blocking::WaitToken&&>(wa2).wait_max_until(past));
    thread::park_timeout(time::Duration::ZERO);  // drop the notifications left on this thread
}

TEST(ChannelErrorTest, TextsAndConversions) {
    EXPECT_EQ(render<"{}">(RecvError{}), "receiving on a closed channel");
    EXPECT_EQ(render<"{:?}">(RecvError{}), "RecvError");
    EXPECT_EQ(description(RecvError{}), "receiving on a closed channel");
    struct Row {
        std::string display, debug, description;
    };
    const std::pair<TryRecvError, Row> try_rows[] = {
        {TryRecvError::Empty, {"receiving on an empty channel", "Empty", "receiving on an empty channel"}},
        {TryRecvError::Disconnected, {"receiving on a closed channel", "Disconnected", "receiving on a closed channel"}},
    };
    for (const auto& [e, row] : try_rows) {
        EXPECT_EQ(render<"{}">(e), row.display);
        EXPECT_EQ(render<"{:?}">(e), row.debug);
        // `description` gives a `str`, so the expected text is wrapped as one. The unchecked
        // conversion needs valid UTF-8, which these ASCII literals are.
        EXPECT_EQ(description(e), str::from_utf8_unchecked(row.description.data(), row.description.size()));
    }
    const std::pair<RecvTimeoutError, Row> timeout_rows[] = {
        {RecvTimeoutError::Timeout, {"timed out waiting on channel", "Timeout", "timed out waiting on channel"}},
        {RecvTimeoutError::Disconnected,
         {"channel is empty and sending half is closed", "Disconnected", "channel is empty and sending half is closed"}},
    };
    for (const auto& [e, row] : timeout_rows) {
        EXPECT_EQ(render<"{}">(e), row.display);
        EXPECT_EQ(render<"{:?}">(e), row.debug);
        EXPECT_EQ(description(e), str::from_utf8_unchecked(row.description.data(), row.description.size()));
    }
    EXPECT_EQ(render<"{:?}">(Failure::Empty), "Empty");
    EXPECT_EQ(render<"{:?}">(Failure::Disconnected), "Disconnected");
    // A `RecvError` has a single cause, the closed channel, so neither conversion can give `Empty`
    // or `Timeout`.
    EXPECT_EQ(to_try_recv_error(RecvError{}), TryRecvError::Disconnected);
    EXPECT_EQ(to_recv_timeout_error(RecvError{}), RecvTimeoutError::Disconnected);
    EXPECT_EQ(static_cast<int>(TryRecvError::Empty), 0);
    EXPECT_EQ(static_cast<int>(RecvTimeoutError::Disconnected), 1);
}

}  // namespace
}  // namespace quon
