// The system's random source and the keys built from it: the pieces of
// `getentropy`, its panics, the device fallback with its two failure texts,
// the ENOSYS mend (injected, and for real under a system-call filter in a
// process of its own), the per-thread `KEYS` and the `RandomState` key rule.
//
// A case that needs the lookup of `getentropy` still to come, or that leaves
// it marked absent, runs in a re-executed child (the "threadsafe" death-test
// style starts the test program afresh).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "base/hash/sip_hasher.hpp"
#include "hosted/collections/hash/keys.hpp"
#include "hosted/collections/hash/random_state.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/fault_records.hpp"
#include "hosted/sys/unix/rand.hpp"
#include "support/probe.hpp"

namespace quon::sys::unix::rand {
namespace {

namespace fault = sys::unix::fault;
using collections::hash::Keys;
using collections::hash::KEYS;
using collections::hash::RandomState;
using fault::Call;
using test::amounts_of;

// A regular expression matching `text` literally.
std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) out += '\\';
        out += c;
    }
    return out;
}

bool all_zero(const std::vector<u8>& bytes) {
    for (u8 b : bytes)
        if (b != 0) return false;
    return true;
}

TEST(FillBytes, GetentropyTakesPiecesOfAtMost256Bytes) {
    struct Case {
        usize length;
        std::vector<usize> pieces;
    };
    const Case cases[] = {{600, {256, 256, 88}}, {0, {}}, {256, {256}}, {257, {256, 1}}, {16, {16}}};
    for (const Case& c : cases) {
        std::vector<u8> buffer(c.length);
        fault::Scope scope;
        fault::record();
        fill_bytes(Slice<u8>(buffer.data(), buffer.size()));
        EXPECT_EQ(amounts_of(Call::Getentropy), c.pieces) << c.length << " bytes";
        EXPECT_EQ(fault::count_of(Call::Open), 0u) << c.length << " bytes";
    }
    // Every piece is filled: a 600-byte request leaves no 88-byte stretch of
    // zeros (a chance of 2^-704 with random bytes).
    std::vector<u8> buffer(600, 0);
    fill_bytes(Slice<u8>(buffer.data(), buffer.size()));
    for (usize from = 0; from + 88 <= buffer.size(); from += 88)
        EXPECT_FALSE(all_zero(std::vector<u8>(buffer.begin() + from, buffer.begin() + from + 88))) << from;
}

TEST(FillBytesDeathTest, GetentropyFailurePanicsWithTheNumber) {
    struct Case {
        i32 error;
        u32 skip;
    };
    const Case cases[] = {{EIO, 0}, {EFAULT, 0}, {EPERM, 1}};
    for (const Case& c : cases) {
        u8 buffer[300];
        const std::string expected = "panicked at 'unexpected getentropy error: " + std::to_string(c.error) + "'";
        EXPECT_DEATH(
            {
                fault::fail(Call::Getentropy, c.error, 1, c.skip);
                fill_bytes(Slice<u8>(buffer));
            },
            literal(expected));
    }
    // The kernel's own EFAULT for a buffer that is not mapped.
    EXPECT_DEATH(fill_bytes(Slice<u8>(reinterpret_cast<u8*>(8), 16)),
                 literal("panicked at 'unexpected getentropy error: " + std::to_string(EFAULT) + "'"));
}

// Runs `body` in a fresh child process; passes when it returns normally.
#define IN_FRESH_PROCESS(body)                        \
    do {                                              \
        GTEST_FLAG_SET(death_test_style, "threadsafe"); \
        EXPECT_EXIT(                                  \
            {                                         \
                body;                                 \
                std::exit(0);                         \
            },                                        \
            ::testing::ExitedWithCode(0), "");        \
    } while (0)

// Exits with a distinct status per failed expectation, so the parent's
// report names it.
[[noreturn]] void fail_with(int status) { std::_Exit(status); }

TEST(FillBytesDeathTest, AbsentGetentropyReadsTheDevice) {
    IN_FRESH_PROCESS({
        fault::fail(Call::Dlsym, 1);
        fault::record();
        std::vector<u8> buffer(600, 0);
        fill_bytes(Slice<u8>(buffer.data(), buffer.size()));
        if (fault::count_of(Call::Getentropy) != 0) fail_with(10);
        if (fault::count_of(Call::Open) != 1 || fault::count_of(Call::Close) != 1) fail_with(11);
        if (fault::count_of(Call::Read) == 0 || all_zero(buffer)) fail_with(12);
        // The lookup is made once: the next request goes to the device too,
        // without another lookup.
        fault::record();
        fill_bytes(Slice<u8>(buffer.data(), 16));
        if (fault::count_of(Call::Dlsym) != 0 || fault::count_of(Call::Open) != 1) fail_with(13);
    });
}

TEST(FillBytesDeathTest, DeviceFailuresGiveTheirTexts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    u8 buffer[16];
    EXPECT_DEATH(
        {
            fault::fail(Call::Dlsym, 1);
            fault::fail(Call::Open, ENOENT);
            fill_bytes(Slice<u8>(buffer));
        },
        literal("panicked at 'failed to open /dev/urandom: Os { code: 2, kind: NotFound, message: \"No such file "
                "or directory\" }'"));
    EXPECT_DEATH(
        {
            fault::fail(Call::Dlsym, 1);
            fault::fail(Call::Read, EIO);
            fill_bytes(Slice<u8>(buffer));
        },
        literal("panicked at 'failed to read /dev/urandom: Os { code: 5, kind: ") + ".*" +
            literal("message: \"Input/output error\" }'"));
    EXPECT_DEATH(
        {
            fault::fail(Call::Dlsym, 1);
            fault::cap(Call::Read, 0);  // every read returns 0: the end of the file
            fill_bytes(Slice<u8>(buffer));
        },
        literal("panicked at 'failed to read /dev/urandom: Custom { kind: UnexpectedEof, error: \"failed to fill "
                "whole buffer\" }'"));
    // An interrupted open or read is repeated.
    IN_FRESH_PROCESS({
        fault::fail(Call::Dlsym, 1);
        fault::fail(Call::Open, EINTR);
        fault::fail(Call::Read, EINTR);
        fault::cap(Call::Read, 5);
        fault::record();
        fill_bytes(Slice<u8>(buffer));
        if (fault::count_of(Call::Open) != 2 || fault::count_of(Call::Read) != 5) fail_with(20);
    });
}

TEST(FillBytesDeathTest, EnosysMarksGetentropyAbsentAndReadsTheDevice) {
    // Refused on the second piece: the whole request comes from the device.
    IN_FRESH_PROCESS({
        fault::fail(Call::Getentropy, ENOSYS, 1, 1);
        fault::record();
        std::vector<u8> buffer(300, 0);
        fill_bytes(Slice<u8>(buffer.data(), buffer.size()));
        if (amounts_of(Call::Getentropy) != std::vector<usize>{256, 44}) fail_with(30);
        if (fault::count_of(Call::Open) != 1 || all_zero(std::vector<u8>(buffer.begin() + 256, buffer.end())))
            fail_with(31);
        fault::record();
        fill_bytes(Slice<u8>(buffer.data(), 16));
        if (fault::count_of(Call::Getentropy) != 0 || fault::count_of(Call::Open) != 1) fail_with(32);
    });
}

// The lines of a probe's output, "name value..." each.
std::string line_of(const std::string& output, const std::string& name) {
    const std::string key = name + " ";
    usize at = output.find(key);
    if (at != 0) {
        at = output.find("\n" + key);
        if (at == std::string::npos) return "<missing>";
        ++at;
    }
    const usize end = output.find('\n', at);
    return output.substr(at + key.size(), end - at - key.size());
}

TEST(FillBytes, EnosysUnderASystemCallFilterFallsBackToTheDevice) {
    const test::ProbeRun run = test::run_probe(QUON_HASH_PROBE, {"hash_probe", "enosys"});
    ASSERT_EQ(run.failure, "");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
    EXPECT_EQ(line_of(run.output, "direct"), std::to_string(ENOSYS)) << "the filter is not in force";
    EXPECT_EQ(line_of(run.output, "first"), "1 1 1");  // one refused call, then the device
    EXPECT_EQ(line_of(run.output, "second"), "0 1");    // marked absent: straight to the device
    EXPECT_EQ(line_of(run.output, "distinct"), "1");
    EXPECT_EQ(line_of(run.output, "hashers"), "1");
}

TEST(HashmapRandomKeys, SixteenBytesInOrder) {
    fault::Scope scope;
    fault::record();
    const KeyPair a = hashmap_random_keys();
    const KeyPair b = hashmap_random_keys();
    EXPECT_EQ(amounts_of(Call::Getentropy), (std::vector<usize>{16, 16}));
    EXPECT_TRUE(a.k0 != b.k0 || a.k1 != b.k1);
    EXPECT_NE(a.k0, a.k1);
}

Keys keys_now() {
    return KEYS.with([](Keys& k) { return k; });
}

TEST(HashKeysTest, SameWithinAThreadDifferentBetweenThreads) {
    const Keys here = keys_now();
    const Keys again = keys_now();
    EXPECT_EQ(here.k0, again.k0);
    EXPECT_EQ(here.k1, again.k1);
    EXPECT_EQ(KEYS.with([](Keys& k) { return &k; }), KEYS.with([](Keys& k) { return &k; }));

    Keys other[2]{};
    std::thread t1([&] { other[0] = keys_now(); });
    std::thread t2([&] { other[1] = keys_now(); });
    t1.join();
    t2.join();
    EXPECT_NE(here.k1, other[0].k1);
    EXPECT_NE(other[0].k1, other[1].k1);
    EXPECT_NE(here.k0, other[0].k0);
}

TEST(HashKeysTest, FilledOnceFromTheRandomSource) {
    Keys seen{};
    usize calls = 0;
    std::thread t([&] {
        fault::Scope scope;
        fault::record();
        seen = keys_now();
        (void)keys_now();
        calls = fault::count_of(Call::Getentropy);
    });
    t.join();
    EXPECT_EQ(calls, 1u);
    EXPECT_TRUE(seen.k0 != 0 || seen.k1 != 0);
}

// Key rule: a new state takes the thread's pair, then the thread's k0 moves on by one.
TEST(RandomStateTest, SuccessiveStatesOnAThreadDiffer) {
    auto hash_of = [](quon::hash::SipHasher13 h) {
        h.write_u64(42);
        return h.finish();
    };
    const Keys before = keys_now();
    const RandomState first = RandomState::new_();
    const RandomState second = RandomState::new_();
    const RandomState third;
    const Keys after = keys_now();
    EXPECT_EQ(after.k0, before.k0 + 3);
    EXPECT_EQ(after.k1, before.k1);

    EXPECT_EQ(first.hash_one(u64{42}), hash_of(quon::hash::SipHasher13::new_with_keys(before.k0, before.k1)));
    EXPECT_EQ(second.hash_one(u64{42}), hash_of(quon::hash::SipHasher13::new_with_keys(before.k0 + 1, before.k1)));
    EXPECT_NE(first.hash_one(u64{42}), second.hash_one(u64{42}));
    EXPECT_NE(second.hash_one(u64{42}), third.hash_one(u64{42}));

    // One state always builds the same hasher; a copy too.
    const RandomState copy = first;
    EXPECT_EQ(first.build_hasher().finish(), first.build_hasher().finish());
    EXPECT_EQ(copy.hash_one(str("key")), first.hash_one(str("key")));
}

TEST(RandomStateTest, WrapsAtTheTopOfK0) {
    std::thread t([] {
        KEYS.with([](Keys& k) { k.k0 = ~u64{0}; });
        (void)RandomState::new_();
        EXPECT_EQ(keys_now().k0, 0u);
    });
    t.join();
}

}  // namespace
}  // namespace quon::sys::unix::rand
