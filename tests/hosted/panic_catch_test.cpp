// Panics caught in the test's own process: the payload of each kind of
// panic, the counters, the cleanups of the frames in between and their
// order, nested catches, C++ handlers on the way, the cleanup path of the
// personality routine in a hand-made frame (also under a signal), real
// panics poisoning locks and a `Once`, the buffered writer's flag, and a
// spawned thread's panic reaching `join`.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/fmt/fmt.hpp"
#include "base/panicking/assert.hpp"
#include "hosted/io/buffered/bufwriter.hpp"
#include "hosted/io/stdio.hpp"
#include "hosted/panic/mod.hpp"
#include "hosted/panicking/panicking.hpp"
#include "hosted/sync/mutex.hpp"
#include "hosted/sync/once.hpp"
#include "hosted/sync/rwlock.hpp"
#include "hosted/thread/mod.hpp"
#include "support/unwind_test_frames.hpp"

#if defined(__SANITIZE_THREAD__)
#define QUON_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUON_UNDER_TSAN 1
#endif
#endif

namespace {

// Counts how often it is formatted.
struct Counted {
    int* formats;
};

}  // namespace

namespace quon::fmt {
template <>
struct Impl<Counted, Display> {
    static Result fmt(const Counted& c, Formatter& f) {
        ++*c.formats;
        return f.write_str("counted");
    }
};
}  // namespace quon::fmt

namespace quon {
namespace {

using panic::catch_unwind;
using panic::Payload;

std::string text_of(const Payload& payload) {
    const Option<str> text = payload.as_str();
    return text.is_some() ? std::string(text.value().data(), text.value().len()) : "<not a text>";
}

// What the hook saw of each panic.
struct Seen {
    std::string message;
    std::string thread;
};

std::mutex SEEN_LOCK;
std::vector<Seen> SEEN;

// Every test here runs with a hook that records the panics instead of
// printing them.
class PanicCatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        SEEN.clear();
        panic::set_hook(panic::Hook::new_([](const PanicInfo& info) {
            std::string message = "Box<Any>";
            if (const str* s = info.payload().downcast_ref<str>()) message.assign(s->data(), s->len());
            if (const String* s = info.payload().downcast_ref<String>()) message.assign(s->data(), s->len());
            const Option<str> name = thread::current().name();
            const std::lock_guard<std::mutex> lock(SEEN_LOCK);
            SEEN.push_back({message, name.is_some() ? std::string(name.value().data(), name.value().len()) : "-"});
        }));
    }
    void TearDown() override { (void)panic::take_hook(); }

    static std::vector<Seen> seen() {
        const std::lock_guard<std::mutex> lock(SEEN_LOCK);
        return SEEN;
    }
};

void expect_not_panicking() {
    EXPECT_FALSE(panicking::panicking());
    EXPECT_EQ(panicking::panic_count::get(), 0u);
    EXPECT_EQ(panicking::GLOBAL_PANIC_COUNT.load(), 0u);
}

constexpr char STATIC_TEXT[] = "a static text";

TEST_F(PanicCatchTest, AStaticTextIsThePayloadByReference) {
    Result<int, Payload> r = catch_unwind([]() -> int { panicking::panic(STATIC_TEXT); });
    ASSERT_TRUE(r.is_err());
    const str* text = r.error().downcast_ref<str>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->data(), STATIC_TEXT);
    EXPECT_EQ(text_of(r.error()), STATIC_TEXT);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].message, STATIC_TEXT);
    expect_not_panicking();
}

TEST_F(PanicCatchTest, ATextOfAnUnwoundFrameIsCopiedBeforeTheFrameGoes) {
    // The text lives in a frame that the unwinding destroys: the catcher
    // gets its own copy, still readable (the address checker would report a
    // read of the freed buffer).
    Result<Unit, Payload> r = catch_unwind([] {
        String text = String::from("made at run time: ");
        text.push_str("42");
        panicking::panic(text.as_str());
    });
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(r.error().is<String>());
    EXPECT_EQ(text_of(r.error()), "made at run time: 42");
    // The hook read it in place, before the frame went.
    EXPECT_EQ(seen().at(0).message, "made at run time: 42");

    Result<Unit, Payload> buffer = catch_unwind([] {
        char text[] = "in a local buffer";
        panicking::panic(text);
    });
    EXPECT_TRUE(buffer.error().is<String>());
    EXPECT_EQ(text_of(buffer.error()), "in a local buffer");

    Result<Unit, Payload> expected = catch_unwind([] {
        String text = String::from("expected a value");
        (void)Option<int>().expect(text.as_str());
    });
    EXPECT_EQ(text_of(expected.error()), "expected a value");
}

TEST_F(PanicCatchTest, AFormattedMessageIsRenderedOnce) {
    int formats = 0;
    Result<Unit, Payload> r = catch_unwind([&] { QUON_PANIC("{} and {}", Counted{&formats}, 7); });
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(r.error().is<String>());
    EXPECT_EQ(text_of(r.error()), "counted and 7");
    EXPECT_EQ(seen().at(0).message, "counted and 7");
    EXPECT_EQ(formats, 1);
}

TEST_F(PanicCatchTest, TheHostedEntryPoints) {
    // A fixed message of the library: a static text, with no message.
    Result<Unit, Payload> r = catch_unwind([] { panicking::begin_panic("fixed message"); });
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(r.error().is<str>());
    EXPECT_EQ(text_of(r.error()), "fixed message");
    EXPECT_EQ(seen().at(0).message, "fixed message");
    // A formatted one.
    Result<Unit, Payload> f = catch_unwind([] { panicking::begin_panic_fmt(fmt::format_args<"{} of {}">(1, 2)); });
    EXPECT_TRUE(f.error().is<String>());
    EXPECT_EQ(text_of(f.error()), "1 of 2");
}

struct Custom {
    int value;
    std::shared_ptr<int> alive;  // released with the payload
};

TEST_F(PanicCatchTest, ResumeUnwindCarriesAnyValueWithoutTheHook) {
    auto alive = std::make_shared<int>(1);
    {
        Result<Unit, Payload> r = catch_unwind([&] { panic::resume_unwind(Payload::new_(Custom{42, alive})); });
        ASSERT_TRUE(r.is_err());
        const Custom* custom = r.error().downcast_ref<Custom>();
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(custom->value, 42);
        EXPECT_TRUE(r.error().as_str().is_none());
        EXPECT_TRUE(seen().empty());
        expect_not_panicking();
        EXPECT_EQ(alive.use_count(), 2);
    }
    EXPECT_EQ(alive.use_count(), 1);

    // A caught panic passed on: the second catcher gets the same payload,
    // and the hook ran once, for the first raise.
    Result<Unit, Payload> first = catch_unwind([] { panicking::panic("passed on"); });
    Result<Unit, Payload> second = catch_unwind([&] { panic::resume_unwind(static_cast<Payload&&>(first.error())); });
    EXPECT_EQ(text_of(second.error()), "passed on");
    EXPECT_EQ(seen().size(), 1u);
    expect_not_panicking();
}

TEST_F(PanicCatchTest, AReturnedValueComesBackUntouched) {
    Result<String, Payload> r = catch_unwind([] { return String::from("value"); });
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value(), "value");
    auto callable = [n = 5]() mutable { return ++n; };
    EXPECT_EQ(catch_unwind(callable).value(), 6);  // an lvalue callable, called in place
    EXPECT_EQ(catch_unwind(callable).value(), 7);
    Result<Unit, Payload> v = catch_unwind([] {});
    EXPECT_TRUE(v.is_ok());
    EXPECT_TRUE(seen().empty());
}

// Logs its name when destroyed, with whether the thread was panicking and
// whether another thread sees a panic meanwhile.
struct Logged {
    std::vector<std::string>* log;
    const char* name;
    ~Logged() {
        bool elsewhere = true;
        std::thread([&] { elsewhere = panicking::panicking(); }).join();
        log->push_back(std::string(name) + (panicking::panicking() ? " panicking" : " calm") +
                       (elsewhere ? " seen elsewhere" : ""));
    }
};

[[gnu::noinline]] void innermost(std::vector<std::string>* log) {
    Logged a{log, "innermost"};
    panicking::panic("deep");
}
[[gnu::noinline]] void middle(std::vector<std::string>* log) {
    Logged b{log, "middle"};
    try {
        innermost(log);
    } catch (const std::exception&) {
        log->push_back("caught by a typed handler");
    }
}

TEST_F(PanicCatchTest, FramesInBetweenRunTheirDestructorsInOrder) {
    std::vector<std::string> log;
    Result<Unit, Payload> r = catch_unwind([&] {
        Logged c{&log, "outer"};
        middle(&log);
        log.push_back("not reached");
    });
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(text_of(r.error()), "deep");
    const std::vector<std::string> expected = {"innermost panicking", "middle panicking", "outer panicking"};
    EXPECT_EQ(log, expected);
    expect_not_panicking();
}

TEST_F(PanicCatchTest, CatchesNest) {
    std::vector<std::string> log;
    Result<Unit, Payload> outer = catch_unwind([&] {
        Result<Unit, Payload> inner = catch_unwind([&] {
            Logged in{&log, "inner"};
            panicking::panic("inner panic");
        });
        log.push_back("inner caught: " + text_of(inner.error()));
        EXPECT_FALSE(panicking::panicking());
        Logged out{&log, "outer"};
        panicking::panic("outer panic");
    });
    EXPECT_EQ(text_of(outer.error()), "outer panic");
    const std::vector<std::string> expected = {"inner panicking", "inner caught: inner panic", "outer panicking"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(seen().size(), 2u);
    expect_not_panicking();
}

TEST_F(PanicCatchTest, ACxxCatchAllThatRethrowsPassesThePanicOn) {
    bool handled = false;
    Result<Unit, Payload> r = catch_unwind([&] {
        try {
            panicking::panic("through C++");
        } catch (int) {
            ADD_FAILURE() << "a typed handler caught a panic";
        } catch (...) {
            handled = true;
            EXPECT_TRUE(panicking::panicking());
            throw;
        }
    });
    EXPECT_TRUE(handled);
    EXPECT_EQ(text_of(r.error()), "through C++");
    expect_not_panicking();
}

// The cleanup pad of a hand-made frame gets the exception and 0 in its two
// registers, then resumes the unwinding.
struct CleanupSeen {
    int runs = 0;
    usize register0 = 1;
    usize register1 = 1;
};

void record_cleanup(void* data, usize register0, usize register1) {
    CleanupSeen& seen = *static_cast<CleanupSeen*>(data);
    ++seen.runs;
    seen.register0 = register0;
    seen.register1 = register1;
}

TEST_F(PanicCatchTest, TheCleanupPathOfTheRoutineRunsAndResumes) {
    CleanupSeen cleanup;
    void* exception = nullptr;
    auto through_frame = [](void* data) {
        quon_test_cleanup_frame([](void*) { panicking::panic("under a cleanup frame"); }, data, &record_cleanup);
    };
    ASSERT_EQ(__quon_try(through_frame, &cleanup, &exception), 1);
    EXPECT_EQ(cleanup.runs, 1);
    EXPECT_EQ(cleanup.register0, reinterpret_cast<usize>(exception));
    EXPECT_EQ(cleanup.register1, 0u);
    const Payload payload(panicking::try_cleanup(exception));
    EXPECT_EQ(text_of(payload), "under a cleanup frame");
    expect_not_panicking();

    // Without a panic the pad does not run.
    CleanupSeen calm;
    Result<Unit, Payload> r = catch_unwind([&] { quon_test_cleanup_frame([](void*) {}, &calm, &record_cleanup); });
    EXPECT_TRUE(r.is_ok());
    EXPECT_EQ(calm.runs, 0);
}

void panic_from_signal(int) { panicking::panic("from a signal handler"); }

TEST_F(PanicCatchTest, AFrameInterruptedByASignalIsLookedUpAtTheInterruptedInstruction) {
#ifdef QUON_UNDER_TSAN
    GTEST_SKIP() << "ThreadSanitizer runs signal handlers itself, and a panic there is not signal-safe";
#endif
    // The frame's only record covers its `ud2` exactly: the cleanup runs only
    // if the lookup takes the reported address as it is.
    struct sigaction action {}, old {};
    action.sa_handler = &panic_from_signal;
    action.sa_flags = SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGILL, &action, &old), 0);
    CleanupSeen cleanup;
    Result<Unit, Payload> r = catch_unwind([&] { quon_test_trap_frame(&record_cleanup, &cleanup); });
    ASSERT_EQ(sigaction(SIGILL, &old, nullptr), 0);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(text_of(r.error()), "from a signal handler");
    EXPECT_EQ(cleanup.runs, 1);
    expect_not_panicking();
}

TEST_F(PanicCatchTest, ARealPanicPoisonsTheLocksItHolds) {
    sync::Mutex<int> mutex(1);
    sync::RwLock<int> rwlock(2);
    Result<Unit, Payload> r = catch_unwind([&] {
        auto m = mutex.lock().unwrap();
        auto w = rwlock.write().unwrap();
        *m = 10;
        panicking::panic("while holding");
    });
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(mutex.is_poisoned());
    EXPECT_TRUE(rwlock.is_poisoned());
    // The data is still there behind the poison.
    auto locked = mutex.lock();
    ASSERT_TRUE(locked.is_err());
    EXPECT_EQ(*locked.error().get_ref(), 10);

    // A lock taken and released before the panic, or taken while already
    // panicking, is not poisoned.
    sync::Mutex<int> released(0);
    sync::Mutex<int> during(0);
    struct TakesDuring {
        sync::Mutex<int>* mutex;
        ~TakesDuring() { (void)mutex->lock(); }
    };
    Result<Unit, Payload> q = catch_unwind([&] {
        { (void)released.lock(); }
        TakesDuring t{&during};
        panicking::panic("after releasing");
    });
    EXPECT_FALSE(released.is_poisoned());
    EXPECT_FALSE(during.is_poisoned());
}

TEST_F(PanicCatchTest, APanickingInitialiserPoisonsTheOnce) {
    sync::Once once;
    Result<Unit, Payload> first = catch_unwind([&] { once.call_once([] { panicking::panic("initialiser"); }); });
    EXPECT_EQ(text_of(first.error()), "initialiser");
    Result<Unit, Payload> again = catch_unwind([&] { once.call_once([] {}); });
    EXPECT_EQ(text_of(again.error()), "Once instance has previously been poisoned");
    bool saw_poison = false;
    once.call_once_force([&](sync::OnceState& state) { saw_poison = state.poisoned(); });
    EXPECT_TRUE(saw_poison);
    EXPECT_TRUE(once.is_completed());
}

// Panics in its first call, accepts everything after; logs each call.
class PanicsOnce final : public io::Write {
public:
    explicit PanicsOnce(std::vector<std::string>* log) : log_(log) {}
    io::Result<usize> write(Slice<const u8> bytes) override {
        log_->emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.len());
        if (log_->size() == 1) panicking::panic("inner writer");
        return Ok(bytes.len());
    }
    io::Result<Unit> flush() override { return Ok(); }

private:
    std::vector<std::string>* log_;
};

TEST_F(PanicCatchTest, ABufferedWriterWhoseInnerWriterPanickedWritesNothingMore) {
    std::vector<std::string> log;
    Result<Unit, Payload> r = catch_unwind([&] {
        io::BufWriter<PanicsOnce> writer = io::BufWriter<PanicsOnce>::with_capacity(8, PanicsOnce(&log));
        (void)writer.write(Slice<const u8>(reinterpret_cast<const u8*>("abc"), 3));
        (void)writer.flush();
    });
    EXPECT_EQ(text_of(r.error()), "inner writer");
    // The destructor, run by the unwinding, did not hand "abc" over again.
    EXPECT_EQ(log, std::vector<std::string>{"abc"});
}

// Panics when destroyed, unless moved from.
struct PanicsWhenDropped {
    bool armed = true;
    PanicsWhenDropped() = default;
    PanicsWhenDropped(PanicsWhenDropped&& other) noexcept : armed(other.armed) { other.armed = false; }
    ~PanicsWhenDropped() noexcept(false) {
        if (armed) panicking::panic("dropped");
    }
};

TEST_F(PanicCatchTest, ASpawnedThreadsPanicReachesJoin) {
    sync::Mutex<int> shared(0);
    auto handle = thread::Builder()
                      .name(String::from("worker"))
                      .spawn([&]() -> int {
                          auto guard = shared.lock().unwrap();
                          panicking::panic("in the worker");
                      })
                      .unwrap();
    thread::JoinResult<int> joined = static_cast<decltype(handle)&&>(handle).join();
    ASSERT_TRUE(joined.is_err());
    EXPECT_EQ(text_of(joined.error()), "in the worker");
    EXPECT_TRUE(shared.is_poisoned());
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].thread, "worker");
    expect_not_panicking();

    // A custom payload passes as it is; a thread that returns still does.
    auto custom = thread::spawn([] { panic::resume_unwind(Payload::new_(Custom{7, nullptr})); });
    thread::JoinResult<Unit> c = static_cast<decltype(custom)&&>(custom).join();
    ASSERT_TRUE(c.is_err());
    ASSERT_NE(c.error().downcast_ref<Custom>(), nullptr);
    EXPECT_EQ(c.error().downcast_ref<Custom>()->value, 7);
    auto calm = thread::spawn([] { return 5; });
    EXPECT_EQ(static_cast<decltype(calm)&&>(calm).join().unwrap(), 5);

    // The function is consumed on the thread, inside the catch: a panic in
    // its destructor reaches join as well.
    auto dropping = thread::spawn([bomb = PanicsWhenDropped{}] { return bomb.armed; });
    thread::JoinResult<bool> d = static_cast<decltype(dropping)&&>(dropping).join();
    ASSERT_TRUE(d.is_err());
    EXPECT_EQ(text_of(d.error()), "dropped");
}

TEST_F(PanicCatchTest, TakeHookHandsTheCustomHookBackAndThenTheDefault) {
    panic::Hook custom = panic::take_hook();
    const AnyValue<int> payload{3};
    const Location here = Location::caller();
    const PanicInfo info(payload, nullptr, here);
    custom(info);
    EXPECT_EQ(seen().at(0).message, "Box<Any>");

    // With the default back in place, a taken hook prints the default report.
    Option<io::OutputCapture> previous = io::set_output_capture(Some(io::OutputCapture::make()));
    panic::Hook fallback = panic::take_hook();
    const AnyValue<str> text{str("shown")};
    fallback(PanicInfo(text, nullptr, here));
    fallback(info);
    Option<io::OutputCapture> capture = io::set_output_capture(static_cast<Option<io::OutputCapture>&&>(previous));
    const Vec<u8> bytes = static_cast<Vec<u8>&&>(*capture.value()->lock().unwrap());
    const std::string report(reinterpret_cast<const char*>(bytes.data()), bytes.len());
    const std::string where = std::string(here.file().data(), here.file().len()) + ":" + std::to_string(here.line()) +
                              ":" + std::to_string(here.column());
    EXPECT_EQ(report.rfind("thread 'main' panicked at 'shown', " + where + "\n", 0), 0u) << report;
    EXPECT_NE(report.find("thread 'main' panicked at 'Box<Any>', " + where + "\n"), std::string::npos) << report;
    EXPECT_EQ(seen().size(), 1u);
    panic::set_hook(static_cast<panic::Hook&&>(custom));
}

}  // namespace
}  // namespace quon
