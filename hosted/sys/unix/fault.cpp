/*
 * Keeps a per-thread script of failures and caps, plus a call log, and answers the wrappers that
 * consult it. The control functions `fail`, `cap` and `record` create the script on first use;
 * `consult` then logs if asked, applies the cap and works through the failures queued for that
 * call, until `reset` frees everything. The shared counter only says that some thread is armed, so
 * an unarmed thread can still reach `consult` and leaves on its null pointer.
 */
#include "hosted/sys/unix/fault.hpp"

#include "hosted/sys/unix/fault_control.hpp"

#include <cstdlib>

namespace quon::sys::unix::fault {

std::atomic<u32> ARMED_THREADS{0};

namespace {

constexpr usize CALLS = static_cast<usize>(Call::COUNT);
constexpr usize MAX_QUEUED = 16;
constexpr usize MAX_RECORDS = 256;
constexpr usize NO_CAP = ~usize{0};

struct Injection {
    u32 skip;   // calls to let through first
    u32 count;  // calls to fail after that
    i32 error;
};

struct CallPlan {
    Injection queue[MAX_QUEUED];
    u32 queued;
    usize cap;
};

// One thread's plan, allocated when the thread arms the seam and freed by
// `reset`, so that threads which never arm it carry one null pointer only.
struct Plan {
    bool recording;
    CallPlan calls[CALLS];
    Record records[MAX_RECORDS];
    usize record_count;
};

[[gnu::tls_model("initial-exec")]] thread_local Plan* PLAN;  // null while disarmed

Plan& arm() {
    if (PLAN == nullptr) {
        PLAN = static_cast<Plan*>(std::calloc(1, sizeof(Plan)));
        if (PLAN == nullptr) std::abort();
        // Zeroed memory already means empty queues, but a cap of zero would cut every transfer to
        // nothing.
        for (CallPlan& c : PLAN->calls) c.cap = NO_CAP;
        ARMED_THREADS.fetch_add(1, std::memory_order_relaxed);
    }
    return *PLAN;
}

}  // namespace

namespace detail {

Verdict consult(Call call, usize& amount, u64 detail) {
    if (PLAN == nullptr) return {0};
    Plan& mine = *PLAN;
    if (mine.recording && mine.record_count < MAX_RECORDS)
        mine.records[mine.record_count++] = Record{call, amount, detail};
    CallPlan& plan = mine.calls[static_cast<usize>(call)];
    if (amount > plan.cap) amount = plan.cap;
    if (plan.queued == 0) return {0};
    // After `fail(call, error, 2, 1)` the first call lowers `skip` to 0 and passes, the second and
    // third fail, and the third brings `count` to 0. The entry is then removed, and the next one
    // starts its own skip.
    Injection& next = plan.queue[0];
    if (next.skip > 0) {
        --next.skip;
        return {0};
    }
    const i32 error = next.error;
    if (--next.count == 0) {
        for (u32 i = 1; i < plan.queued; ++i) plan.queue[i - 1] = plan.queue[i];
        --plan.queued;
    }
    return {error};
}

}  // namespace detail

void fail(Call call, i32 error, u32 count, u32 skip) {
    Plan& mine = arm();
    CallPlan& plan = mine.calls[static_cast<usize>(call)];
    // A zero count must not be queued: `consult` decrements before it tests, so the count would
    // wrap round.
    if (count == 0 || plan.queued == MAX_QUEUED) return;
    plan.queue[plan.queued++] = Injection{skip, count, error};
}

void cap(Call call, usize limit) {
    Plan& mine = arm();
    mine.calls[static_cast<usize>(call)].cap = limit;
}

void record() {
    Plan& mine = arm();
    mine.recording = true;
    mine.record_count = 0;
}

const Record* records(usize& count) {
    count = PLAN == nullptr ? 0 : PLAN->record_count;
    return PLAN == nullptr ? nullptr : PLAN->records;
}

usize count_of(Call call) {
    usize n = 0;
    usize total = 0;
    const Record* all = records(total);
    for (usize i = 0; i < total; ++i) n += all[i].call == call;
    return n;
}

void reset() {
    if (PLAN == nullptr) return;
    std::free(PLAN);
    PLAN = nullptr;
    ARMED_THREADS.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace quon::sys::unix::fault
