// The default hasher: its zero-key values (the same in another process), the
// hashing of owned texts like borrowed ones, and every Debug text of the
// hashers and of `RandomState`, which never shows key material.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hash/sip_hasher.hpp"
#include "heap/hash/string.hpp"
#include "heap/string/string.hpp"
#include "hosted/collections/hash/default_hasher.hpp"
#include "hosted/collections/hash/keys.hpp"
#include "hosted/collections/hash/random_state.hpp"
#include "support/probe.hpp"
#include "support/string_sink.hpp"

namespace quon::collections::hash {
namespace {

using quon::hash::SipHasher;
using quon::hash::SipHasher13;
using quon::hash::SipHasher24;
using test::render;

// Hashes the bytes in one raw write with a fresh fixed-key hasher. No end marker is added, so the
// result for "abc" is not what hashing a str of the same text gives; `len` may be 0.
u64 default_hash(const u8* bytes, usize len) {
    DefaultHasher h = DefaultHasher::new_();
    h.write(Slice<const u8>(bytes, len));
    return h.finish();
}

// Sixteen zero-padded digits plus the terminating null fill the 17 chars exactly. The padding
// gives every value the same width, as the text comparison with the probe's output needs.
std::string hex(u64 v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

TEST(DefaultHasher, ZeroKeysAreSipHash13WithZeroKeys) {
    EXPECT_EQ(DefaultHasher::new_().finish(), 0xd1fba762150c532cu);
    EXPECT_EQ(DefaultHasher::default_().finish(), 0xd1fba762150c532cu);
    EXPECT_EQ(DefaultHasher().finish(), 0xd1fba762150c532cu);
    EXPECT_EQ(default_hash(reinterpret_cast<const u8*>("abc"), 3), 0xc03bc3a0042630f2u);
    // As a constexpr object, this compiles only if `new_` can run at compile time, and `finish`
    // must be callable on a const hasher.
    constexpr DefaultHasher at_compile_time = DefaultHasher::new_();
    EXPECT_EQ(at_compile_time.finish(), 0xd1fba762150c532cu);
}

TEST(DefaultHasher, SameValuesInAnotherProcess) {
    std::vector<u8> message(4096);
    // The cast keeps the low byte, so the pattern wraps: index 36 gives 252 and index 37 gives 259
    // - 256 = 3.
    for (usize i = 0; i < message.size(); ++i) message[i] = static_cast<u8>(i * 7);
    // Lengths 0, 3 and 4096, one hash per line. The outputs are compared whole, so the probe must
    // print these values in this order with the final newline.
    const std::string expected = hex(default_hash(message.data(), 0)) + "\n" +
                                 hex(default_hash(reinterpret_cast<const u8*>("abc"), 3)) + "\n" +
                                 hex(default_hash(message.data(), message.size())) + "\n";
    const test::ProbeRun run = test::run_probe(QUON_HASH_PROBE, {"hash_probe", "fixed"});
    ASSERT_EQ(run.failure, "");
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    EXPECT_EQ(run.output, expected);
}

TEST(DefaultHasher, OwnedAndBorrowedTextsHashAlike) {
    const String owned = String::from("a key");
    const RandomState state = RandomState::new_();
    // Both sides must use one state: a second `RandomState` would have a different k0 and so hash
    // equal texts differently.
    EXPECT_EQ(state.hash_one(owned), state.hash_one(str("a key")));
    EXPECT_NE(state.hash_one(owned), state.hash_one(str("a ke")));
    // A text is hashed as its bytes followed by 0xff, so the empty text feeds the hasher that
    // single byte.
    EXPECT_EQ(quon::hash::hash_one(DefaultHasher::new_(), String::from("")),
              quon::hash::hash_one(DefaultHasher::new_(), u8{0xff}));
}

// The hashers' words, as the Debug forms print them: v0 v2 v1 v3 for keys
// 0, 0, and for keys 1, 2.
#define ZERO_STATE \
    "State { v0: 8317987319222330741, v2: 7816392313619706465, v1: 7237128888997146477, v3: 8387220255154660723 }"
// Key 1 is xored into v0 and v2, key 2 into v1 and v3: v0 goes from ...741 to ...740, v1 from
// ...477 to ...479, v3 from ...723 to ...721.
#define KEYED_STATE \
    "State { v0: 8317987319222330740, v2: 7816392313619706464, v1: 7237128888997146479, v3: 8387220255154660721 }"
// The pieces join by literal concatenation, which is why the states are macros and not string
// constants.
#define ZERO_HASHER "Hasher { k0: 0, k1: 0, length: 0, state: " ZERO_STATE ", tail: 0, ntail: 0, _marker: PhantomData }"

TEST(HashDebug, EveryText) {
    SipHasher24 keyed = SipHasher24::new_with_keys(1, 2);
    // Three bytes do not fill an 8-byte word, so they wait in the tail and the state words stay as
    // keyed. The tail is little-endian: 0x636261 = 6513249, with ntail 3.
    keyed.write(Slice<const u8>(reinterpret_cast<const u8*>("abc"), 3));
    const RandomState state = RandomState::new_();
    DefaultHasher secret = state.build_hasher();
    // Gives the hasher some input, so the rows also cover one that is no longer fresh.
    secret.write_u64(7);

    struct Row {
        std::string shown;
        std::string expected;
    };
    // Width applies to the whole opaque text: `RandomState { .. }` has 18 characters, so width 24
    // adds 6 spaces, a centred 22 adds 2 dashes per side and 20 adds 2 spaces.
    const Row rows[] = {
        {render<"{:?}">(SipHasher13::new_()), "SipHasher13 { hasher: " ZERO_HASHER " }"},
        {render<"{:?}">(SipHasher24::new_()), "SipHasher24 { hasher: " ZERO_HASHER " }"},
        {render<"{:?}">(keyed),
         "SipHasher24 { hasher: Hasher { k0: 1, k1: 2, length: 3, state: " KEYED_STATE
         ", tail: 6513249, ntail: 3, _marker: PhantomData } }"},
        {render<"{:?}">(SipHasher::new_()), "SipHasher(SipHasher24 { hasher: " ZERO_HASHER " })"},
        {render<"{:?}">(SipHasher13::new_().inner()), ZERO_HASHER},
        {render<"{:?}">(SipHasher13::new_with_keys(1, 2).inner().state), KEYED_STATE},
        {render<"{:?}">(quon::hash::sip::Sip13Rounds{}), "Sip13Rounds"},
        {render<"{:?}">(quon::hash::sip::Sip24Rounds{}), "Sip24Rounds"},
        {render<"{:#?}">(quon::hash::sip::State{1, 2, 3, 4}),
         "State {\n    v0: 1,\n    v2: 2,\n    v1: 3,\n    v3: 4,\n}"},
        // A default hasher may carry a thread's secret keys: never shown.
        {render<"{:?}">(DefaultHasher::new_()), "DefaultHasher(..)"},
        {render<"{:?}">(state.build_hasher()), "DefaultHasher(..)"},
        {render<"{:?}">(secret), "DefaultHasher(..)"},
        {render<"{:#?}">(secret), "DefaultHasher(\n    ..,\n)"},
        {render<"{:?}">(state), "RandomState { .. }"},
        {render<"{:>24?}">(state), "      RandomState { .. }"},
        {render<"{:-^22?}">(state), "--RandomState { .. }--"},
        {render<"{:<20?}|">(state), "RandomState { .. }  |"},
        {render<"{:#?}">(state), "RandomState { .. }"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.shown, row.expected);

    // Nothing of the keys in any form of a keyed state or hasher.
    const Keys keys = KEYS.with([](Keys& k) { return k; });
    for (const std::string& shown : {render<"{:?}">(state), render<"{:#?}">(secret)}) {
        EXPECT_EQ(shown.find(std::to_string(keys.k1)), std::string::npos);
        // Creating `state` took the thread's k0 and then advanced it by one, so the state holds
        // the current k0 minus 1. Another `RandomState` made between `state` and the reading of
        // `keys` would make this search for the wrong number; k1 does not move.
        EXPECT_EQ(shown.find(std::to_string(keys.k0 - 1)), std::string::npos);
    }
}

}  // namespace
}  // namespace quon::collections::hash
