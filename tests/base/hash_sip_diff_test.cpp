// SipHash-1-3 and SipHash-2-4 against an independent implementation: random
// keys, messages of up to 4 KiB, each fed in random pieces (and through the
// integer writes where a piece has an integer's width).
#include <gtest/gtest.h>

#include <highwayhash/sip_hash.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/hash/sip_hasher.hpp"
#include "support/long_tests.hpp"

namespace quon::hash {
namespace {

// Feeds `msg` in pieces whose sizes follow `rng`: mostly short (0 to 9
// bytes, so that every tail offset and every integer width occurs), now and
// then long.
template <class H>
void feed_in_pieces(H& h, const std::vector<u8>& msg, std::mt19937_64& rng) {
    usize at = 0;
    while (at < msg.size()) {
        const u64 pick = rng();
        usize n = (pick & 7) == 0 ? static_cast<usize>((pick >> 3) % 600) : static_cast<usize>((pick >> 3) % 10);
        if (n > msg.size() - at) n = msg.size() - at;
        u64 word = 0;
        std::memcpy(&word, msg.data() + at, n < 8 ? n : 8);
        switch (((pick >> 20) & 1) ? n : 0) {  // half the integer-sized pieces go through the integer writes
            case 1: h.write_u8(static_cast<u8>(word)); break;
            case 2: h.write_u16(static_cast<u16>(word)); break;
            case 4: h.write_u32(static_cast<u32>(word)); break;
            case 8: h.write_u64(word); break;
            default: h.write(Slice<const u8>(msg.data() + at, n)); break;
        }
        at += n;
    }
}

template <class H, class Reference>
void compare(u64 seed, Reference reference) {
    std::mt19937_64 rng(seed);
    const unsigned long long rounds = test::cases(400, 20000);
    for (unsigned long long round = 0; round < rounds; ++round) {
        const u64 k0 = rng(), k1 = rng();
        // Short lengths are where the tail logic lives; weigh them more.
        const usize len = (round & 1) ? static_cast<usize>(rng() % 4097) : static_cast<usize>(rng() % 70);
        // One spare byte keeps the data pointer non-null for an empty message:
        // the reference copies from it even then.
        std::vector<u8> msg(len + 1);
        for (u8& b : msg) b = static_cast<u8>(rng());
        msg.pop_back();

        H h = H::new_with_keys(k0, k1);
        feed_in_pieces(h, msg, rng);
        const highwayhash::HH_U64 key[2] = {k0, k1};
        ASSERT_EQ(h.finish(), reference(key, reinterpret_cast<const char*>(msg.data()), msg.size()))
            << "round " << round << ", length " << len;
    }
}

TEST(SipDifferential, Sip13AgreesWithTheReference) {
    compare<SipHasher13>(13, [](const auto& key, const char* p, usize n) {
        return highwayhash::SipHash13(key, p, n);
    });
}

TEST(SipDifferential, Sip24AgreesWithTheReference) {
    compare<SipHasher24>(24, [](const auto& key, const char* p, usize n) {
        return highwayhash::SipHash(key, p, n);
    });
    compare<SipHasher>(240, [](const auto& key, const char* p, usize n) {
        return highwayhash::SipHash(key, p, n);
    });
}

}  // namespace
}  // namespace quon::hash
