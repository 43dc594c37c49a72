// Thread-local variables, their destructor registry, the lazily created
// platform keys, and the panic counters on top of them.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/probe.hpp"

#include "base/fmt/fmt.hpp"
#include "hosted/panicking/panic_count.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/thread_local_dtor.hpp"
#include "hosted/sys_common/thread_local_key.hpp"
#include "hosted/thread/local.hpp"
#include "support/string_sink.hpp"

extern char** environ;

namespace quon {
namespace {

namespace fault = sys::unix::fault;
namespace dtor_registry = sys::unix::thread_local_dtor;
using fault::Call;
using sys_common::thread_local_key::PlatformKey;
using sys_common::thread_local_key::StaticKey;
using thread::AccessError;
using thread::fast::DtorState;
using thread::fast::Key;

// The storage is trivial (no C++ constructor or destructor runs for it), a
// presence word and the value, and only types with a destructor carry the
// one-byte state after them.
static_assert(std::is_trivial_v<Key<u64>> && std::is_trivial_v<Key<std::string>>);
static_assert(sizeof(Key<u64>) == 2 * sizeof(usize));
static_assert(offsetof(Key<std::string>, dtor_state) == sizeof(thread::LazyKeyInner<std::string>));
static_assert(sizeof(DtorState) == 1 && static_cast<u8>(DtorState::RunningOrHasRun) == 2);
static_assert(sizeof(dtor_registry::Dtor) == 16);

// What the destructors running at thread exit saw; written on the exiting
// thread, read after `join`.
std::mutex log_lock;
std::vector<std::string> events;
void log(std::string event) {
    std::lock_guard<std::mutex> guard(log_lock);
    events.push_back(std::move(event));
}
std::vector<std::string> take_events() {
    std::lock_guard<std::mutex> guard(log_lock);
    return std::exchange(events, {});
}

// A value with a destructor that logs "init name" when built and "drop name"
// when destroyed; moves are silent.
struct Logged {
    std::string name;
    explicit Logged(std::string n) : name(std::move(n)) { log("init " + name); }
    Logged(Logged&& other) noexcept : name(std::exchange(other.name, "")) {}
    ~Logged() {
        if (!name.empty()) log("drop " + name);
    }
};

// A value whose destructor runs a given function (once: moves hand it over).
struct OnDrop {
    void (*run)();
    explicit OnDrop(void (*f)()) : run(f) {}
    OnDrop(OnDrop&& other) noexcept : run(std::exchange(other.run, nullptr)) {}
    ~OnDrop() {
        if (run != nullptr) run();
    }
};

struct Pair {
    u64 a, b;
};

void touch(Logged&) {}

QUON_THREAD_LOCAL(Logged, DTOR_A, Logged("a"));
QUON_THREAD_LOCAL(Logged, DTOR_B, Logged("b"));
QUON_THREAD_LOCAL(Logged, DTOR_C, Logged("c"));
QUON_THREAD_LOCAL(Logged, DTOR_D, Logged("d"));
QUON_THREAD_LOCAL(Logged, DTOR_E, Logged("e"));
QUON_THREAD_LOCAL(u64, COUNTER, 7);
QUON_THREAD_LOCAL(Pair, PAIR, Pair{1, 2});

TEST(ThreadLocalTest, EachThreadStartsFromTheInitializer) {
    COUNTER.with([](u64& n) { n += 10; });
    EXPECT_EQ(COUNTER.with([](u64& n) { return n; }), 17u);
    u64 other = 0;
    std::thread([&] { other = COUNTER.with([](u64& n) { return ++n; }); }).join();
    EXPECT_EQ(other, 8u);
    EXPECT_EQ(COUNTER.with([](const u64& n) { return n; }), 17u);

    Result<u64, AccessError> r = COUNTER.try_with([](u64& n) { return n * 2; });
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value(), 34u);
    Result<Unit, AccessError> unit = PAIR.try_with([](Pair& p) { p.b = 5; });
    EXPECT_TRUE(unit.is_ok());
    EXPECT_EQ(PAIR.with([](Pair& p) { return p.a + p.b; }), 6u);
}

TEST(ThreadLocalTest, TypesWithoutDestructorsNeverTouchTheRegistry) {
    struct Seen {
        usize registrations = 99;
        bool registered = true;
        const void* list = &events;
    } seen;
    std::thread([&] {
        fault::Scope scope;  // the plan belongs to this thread
        fault::record();
        for (int i = 0; i < 3; ++i) {
            COUNTER.with([](u64& n) { ++n; });
            PAIR.with([](Pair& p) { ++p.a; });
        }
        seen.registrations = fault::count_of(Call::TlvAtexit);
        seen.registered = dtor_registry::REGISTERED;
        seen.list = dtor_registry::DTORS;
    }).join();
    EXPECT_EQ(seen.registrations, 0u);
    EXPECT_FALSE(seen.registered);
    EXPECT_EQ(seen.list, nullptr);
}

TEST(ThreadLocalTest, DestructorsRunOnceInRegistrationOrderAtThreadExit) {
    take_events();
    struct Seen {
        usize registrations = 0;
        usize capacity_after_first = 0;
        usize capacity_after_fifth = 0;
        usize length = 0;
    } seen;
    std::thread([&] {
        fault::Scope scope;
        fault::record();
        DTOR_C.with(touch);
        seen.capacity_after_first = dtor_registry::DTORS->capacity();
        DTOR_A.with(touch);
        DTOR_E.with(touch);
        DTOR_C.with(touch);
        DTOR_B.with(touch);
        DTOR_D.with(touch);
        DTOR_A.with(touch);
        seen.capacity_after_fifth = dtor_registry::DTORS->capacity();
        seen.length = dtor_registry::DTORS->len();
        seen.registrations = fault::count_of(Call::TlvAtexit);
    }).join();
    EXPECT_EQ(seen.registrations, 1u);
    EXPECT_EQ(seen.length, 5u);
    EXPECT_EQ(seen.capacity_after_first, 4u);
    EXPECT_EQ(seen.capacity_after_fifth, 8u);
    EXPECT_EQ(take_events(), (std::vector<std::string>{"init c", "init a", "init e", "init b", "init d", "drop c",
                                                        "drop a", "drop e", "drop b", "drop d"}));
}

// Exit of a thread that touches FIRST and then SELF_ACCESS: FIRST's
// destructor starts LATE, which must land on a fresh list that the same
// `run_dtors` call runs; SELF_ACCESS's destructor finds itself and FIRST
// gone, while variables without destructors keep working.
struct ExitProbe {
    bool late_on_fresh_list = false;
    usize late_list_length = 0;
    bool still_registered = false;
    usize registrations = 0;
    bool self_is_gone = false;
    std::string self_error_display;
    std::string self_error_debug;
    bool first_is_gone = false;
    bool late_alive_in_self = false;
    u64 counter_during_exit = 0;
    bool panicking_during_exit = true;
} exit_probe;

void first_drop();
void self_drop();
void late_drop();
QUON_THREAD_LOCAL(OnDrop, FIRST, OnDrop(&first_drop));
QUON_THREAD_LOCAL(OnDrop, SELF_ACCESS, OnDrop(&self_drop));
QUON_THREAD_LOCAL(OnDrop, LATE, OnDrop(&late_drop));

void first_drop() {
    log("drop first");
    const void* before = dtor_registry::DTORS;  // detached by run_dtors: null
    LATE.with([](OnDrop&) {});
    exit_probe.late_on_fresh_list = before == nullptr && dtor_registry::DTORS != nullptr;
    exit_probe.late_list_length = dtor_registry::DTORS == nullptr ? 0 : dtor_registry::DTORS->len();
    exit_probe.still_registered = dtor_registry::REGISTERED;
}

void self_drop() {
    log("drop self");
    Result<int, AccessError> self = SELF_ACCESS.try_with([](OnDrop&) { return 1; });
    exit_probe.self_is_gone = self.is_err();
    if (self.is_err()) {
        exit_probe.self_error_display = test::render<"{}">(self.error());
        exit_probe.self_error_debug = test::render<"{:?}">(self.error());
    }
    exit_probe.first_is_gone = FIRST.try_with([](OnDrop&) {}).is_err();
    exit_probe.late_alive_in_self = LATE.try_with([](OnDrop&) {}).is_ok();
    exit_probe.counter_during_exit = COUNTER.with([](u64& n) { return ++n; });
    exit_probe.panicking_during_exit = panicking::panicking();
}

void late_drop() {
    log("drop late");
    exit_probe.registrations = fault::count_of(Call::TlvAtexit);
    fault::reset();  // the last destructor of the thread ends the recording
}

TEST(ThreadLocalTest, ThreadExitRunsDestructorsStartedByDestructorsAndNoneComesBack) {
    take_events();
    exit_probe = ExitProbe();
    std::thread([] {
        fault::record();
        FIRST.with([](OnDrop&) {});
        SELF_ACCESS.with([](OnDrop&) {});
    }).join();
    EXPECT_EQ(take_events(), (std::vector<std::string>{"drop first", "drop self", "drop late"}));
    EXPECT_TRUE(exit_probe.late_on_fresh_list);
    EXPECT_EQ(exit_probe.late_list_length, 1u);
    EXPECT_TRUE(exit_probe.still_registered);
    EXPECT_EQ(exit_probe.registrations, 1u);  // LATE did not register with the platform again
    EXPECT_TRUE(exit_probe.self_is_gone);
    EXPECT_EQ(exit_probe.self_error_display, "already destroyed");
    EXPECT_EQ(exit_probe.self_error_debug, "AccessError");
    EXPECT_TRUE(exit_probe.first_is_gone);
    EXPECT_TRUE(exit_probe.late_alive_in_self);
    EXPECT_EQ(exit_probe.counter_during_exit, 8u);
    EXPECT_FALSE(exit_probe.panicking_during_exit);
}

// An initializer that reaches its own variable: the inner access stores a
// value, the outer one replaces it; each is destroyed exactly once and the
// variable is registered once.
int reentry_depth = 0;
Logged reentrant_value();
QUON_THREAD_LOCAL(Logged, REENTRANT, reentrant_value());
Logged reentrant_value() {
    const int depth = ++reentry_depth;
    if (depth == 1) REENTRANT.with(touch);
    return Logged(depth == 1 ? "outer" : "inner");
}

TEST(ThreadLocalTest, InitializerThatReachesItsOwnVariableReplacesTheInnerValue) {
    take_events();
    reentry_depth = 0;
    std::string held;
    usize registered = 0;
    std::thread([&] {
        held = REENTRANT.with([](Logged& l) { return l.name; });
        registered = dtor_registry::DTORS->len();
    }).join();
    EXPECT_EQ(held, "outer");
    EXPECT_EQ(registered, 1u);
    EXPECT_EQ(take_events(), (std::vector<std::string>{"init inner", "init outer", "drop inner", "drop outer"}));
}

void with_self_drop();
QUON_THREAD_LOCAL(OnDrop, WITH_SELF, OnDrop(&with_self_drop));
void with_self_drop() { WITH_SELF.with([](OnDrop&) {}); }

TEST(ThreadLocalDeathTest, WithInsideItsOwnDestructorPanics) {
    EXPECT_DEATH(std::thread([] { WITH_SELF.with([](OnDrop&) {}); }).join(),
                 "panicked at 'cannot access a Thread Local Storage value during or after destruction: "
                 "AccessError', .*local.cpp");
}

// The platform's own key destructors run at thread exit, and dropping an
// owned key leaves the platform key in place.
std::atomic<void*> key_dtor_saw{nullptr};
void record_key_dtor(void* value) { key_dtor_saw = value; }

TEST(PlatformKeyTest, OwnedKeyHoldsPerThreadValuesAndIsNeverDeleted) {
    fault::Scope scope;
    fault::record();
    int mine = 0;
    int theirs = 0;
    {
        sys_common::thread_local_key::Key key(&record_key_dtor);
        key.set(&mine);
        std::thread([&] {
            EXPECT_EQ(key.get(), nullptr);
            key.set(&theirs);
        }).join();
        EXPECT_EQ(key.get(), &mine);
        key.set(nullptr);
    }
    EXPECT_EQ(key_dtor_saw.load(), &theirs);
    EXPECT_EQ(fault::count_of(Call::KeyCreate), 1u);
    EXPECT_EQ(fault::count_of(Call::KeyDelete), 0u);
}

// A static key is a constant-initialised global: no code runs before its
// first use.
constinit StaticKey GLOBAL_KEY(nullptr);

TEST(StaticKeyTest, CreatedOnceAndSharedByEveryThread) {
    StaticKey& key = GLOBAL_KEY;
    const PlatformKey first = key.key();
    EXPECT_NE(first, 0u);
    PlatformKey other = 0;
    std::thread([&] {
        other = key.key();
        key.set(&other);
    }).join();
    EXPECT_EQ(other, first);
    EXPECT_EQ(key.get(), nullptr);  // the other thread's slot is its own
    EXPECT_EQ(key.key(), first);
}

TEST(StaticKeyTest, RacingCreatorsLeaveOneKey) {
    for (int round = 0; round < 32; ++round) {
        StaticKey key(nullptr);
        std::atomic<int> arrived{0};
        struct Racer {
            PlatformKey got = 0;
            usize created = 0;
            usize deleted = 0;
            u64 deleted_key = ~u64{0};
        } racers[2];
        auto race = [&](Racer& me) {
            fault::Scope scope;
            fault::record();
            arrived.fetch_add(1);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (arrived.load() < 2 && std::chrono::steady_clock::now() < give_up) {
            }
            me.got = key.key();
            me.created = fault::count_of(Call::KeyCreate);
            usize n = 0;
            const fault::Record* records = fault::records(n);
            for (usize i = 0; i < n; ++i) {
                if (records[i].call != Call::KeyDelete) continue;
                ++me.deleted;
                me.deleted_key = records[i].detail;
            }
        };
        std::thread a(race, std::ref(racers[0]));
        std::thread b(race, std::ref(racers[1]));
        a.join();
        b.join();
        ASSERT_NE(racers[0].got, 0u);
        ASSERT_EQ(racers[0].got, racers[1].got);
        EXPECT_EQ(racers[0].created + racers[1].created - racers[0].deleted - racers[1].deleted, 1u);
        for (const Racer& r : racers) {
            EXPECT_LE(r.deleted, 1u);
            if (r.deleted == 1) {
                EXPECT_NE(r.deleted_key, racers[0].got);
            }
        }
        EXPECT_EQ(key.key(), racers[0].got);
        sys::unix::thread_local_key::destroy(racers[0].got);
    }
}

// Runs `path` with no arguments; returns its standard output, or a note
// starting with "!" when it could not be run within the bound.
std::string run_probe(const char* path, int& status) {
    const test::ProbeRun run = test::run_probe(path, {path});
    status = run.status;
    return run.failure.empty() ? run.output : "!" + run.failure;
}

TEST(StaticKeyTest, KeyZeroIsReplacedAndDeleted) {
    int status = 0;
    const std::string out = run_probe(QUON_KEY_ZERO_PROBE, status);
    ASSERT_NE(out.substr(0, 1), "!") << out;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    if (out.rfind("zero_free 1\n", 0) != 0)
        GTEST_SKIP() << "a runtime in the probe took platform key 0 before main";
    // The first creation gave 0, so a second key was made and 0 deleted: it
    // is the next key the platform hands out again.
    EXPECT_EQ(out.substr(out.find("\nkey ")), "\nkey 1\ncreated 2\ndeleted 0\nnext 0\n");
}

TEST(StaticKeyDeathTest, FailedCreationPanicsWithTheEqualityAssertion) {
    const std::string expected = "panicked at 'assertion failed: `\\(left == right\\)`\n  left: `" +
                                 std::to_string(EAGAIN) + "`,\n right: `0`'";
    EXPECT_DEATH(
        {
            fault::fail(Call::KeyCreate, EAGAIN);
            StaticKey key(nullptr);
            (void)key.key();
        },
        expected);
}

TEST(PanicCountTest, OnlyTheThreadThatIncreasedIsPanicking) {
    EXPECT_FALSE(panicking::panicking());
    EXPECT_EQ(panicking::panic_count::increase(), 1u);
    bool other = true;
    std::thread([&] { other = panicking::panicking(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(panicking::panicking());
    EXPECT_EQ(panicking::panic_count::get(), 1u);
    panicking::panic_count::decrease();
    EXPECT_FALSE(panicking::panicking());
    EXPECT_EQ(panicking::GLOBAL_PANIC_COUNT.load(), 0u);
}

}  // namespace
}  // namespace quon
