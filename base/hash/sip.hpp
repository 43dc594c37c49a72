// The SipHash engine: the keyed pseudo-random function of Aumasson and
// Bernstein ("SipHash: a fast short-input PRF", 2012), with the number of
// compression rounds per 8-byte block and of finalization rounds chosen by
// the round-count type `S` (`Sip13Rounds`: 1 and 3; `Sip24Rounds`: 2 and 4,
// the published default).
//
// The message is consumed little-endian in 8-byte blocks; the up to 7 bytes
// that do not yet fill a block wait in `tail`. Any split of a message across
// `write` calls therefore gives the value of one call over the whole message.
// Blocks are loaded with `memcpy`, never through a cast that could be
// misaligned.
#pragma once

#include "base/core/types.hpp"

namespace quon::hash::sip {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "blocks are loaded in native order, which must be the algorithm's little-endian order");

// The four state words, in the order v0, v2, v1, v3. A round applies the
// same steps to v0 and v2 side by side, and to v1 and v3; with each of those
// pairs adjacent the compiler can treat a pair as one two-lane vector.
struct State {
    u64 v0;
    u64 v2;
    u64 v1;
    u64 v3;
};

namespace detail {

[[gnu::always_inline]] constexpr u64 rotl(u64 x, unsigned bits) { return (x << bits) | (x >> (64 - bits)); }

// One SipRound.
[[gnu::always_inline]] constexpr void sip_round(State& s) {
    s.v0 += s.v1;
    s.v1 = rotl(s.v1, 13);
    s.v1 ^= s.v0;
    s.v0 = rotl(s.v0, 32);
    s.v2 += s.v3;
    s.v3 = rotl(s.v3, 16);
    s.v3 ^= s.v2;
    s.v0 += s.v3;
    s.v3 = rotl(s.v3, 21);
    s.v3 ^= s.v0;
    s.v2 += s.v1;
    s.v1 = rotl(s.v1, 17);
    s.v1 ^= s.v2;
    s.v2 = rotl(s.v2, 32);
}

template <unsigned N>
[[gnu::always_inline]] constexpr void sip_rounds(State& s) {
    for (unsigned i = 0; i < N; ++i) sip_round(s);
}

// The 8 bytes at `p` as a little-endian word.
[[gnu::always_inline]] inline u64 load_u64(const u8* p) {
    u64 word;
    __builtin_memcpy(&word, p, 8);
    return word;
}

// The `n` (< 8) bytes at `p` as a little-endian word, zero above them. Reads
// exactly those bytes, in at most three loads.
[[gnu::always_inline]] inline u64 load_partial(const u8* p, usize n) {
    u64 word = 0;
    usize at = 0;
    if (n >= 4) {
        u32 w;
        __builtin_memcpy(&w, p, 4);
        word = w;
        at = 4;
    }
    if (n - at >= 2) {
        u16 w;
        __builtin_memcpy(&w, p + at, 2);
        word |= u64{w} << (8 * at);
        at += 2;
    }
    if (at < n) word |= u64{p[at]} << (8 * at);
    return word;
}

}  // namespace detail

// One compression round per block, three finalization rounds.
struct Sip13Rounds {
    [[gnu::always_inline]] static constexpr void c_rounds(State& s) { detail::sip_rounds<1>(s); }
    [[gnu::always_inline]] static constexpr void d_rounds(State& s) { detail::sip_rounds<3>(s); }
};

// Two compression rounds per block, four finalization rounds.
struct Sip24Rounds {
    [[gnu::always_inline]] static constexpr void c_rounds(State& s) { detail::sip_rounds<2>(s); }
    [[gnu::always_inline]] static constexpr void d_rounds(State& s) { detail::sip_rounds<4>(s); }
};

// The incremental hasher. Fields in this order; `S` is the round-count
// marker, which takes no storage.
template <class S>
struct Hasher {
    u64 k0;
    u64 k1;
    usize length;  // bytes written so far; only its low 8 bits enter the result
    State state;
    u64 tail;     // the pending bytes, little-endian, zero above them
    usize ntail;  // how many bytes `tail` holds: 0 to 7

    // The initial state for the keys: the four published initialization
    // constants, v0 and v2 combined with k0, v1 and v3 with k1.
    constexpr Hasher(u64 key0, u64 key1)
        : k0(key0),
          k1(key1),
          length(0),
          state{key0 ^ 0x736f6d6570736575, key0 ^ 0x6c7967656e657261, key1 ^ 0x646f72616e646f6d,
                key1 ^ 0x7465646279746573},
          tail(0),
          ntail(0) {}

    // Hashes `len` bytes at `msg`.
    [[gnu::always_inline]] void write(const u8* msg, usize len) {
        length += len;
        usize i = 0;
        if (ntail != 0) {
            // Complete the pending block first. `ntail` is 1 to 7 here, so
            // the shift stays below 64.
            const usize needed = 8 - ntail;
            tail |= detail::load_partial(msg, len < needed ? len : needed) << (8 * ntail);
            if (len < needed) {
                ntail += len;
                return;
            }
            compress(tail);
            i = needed;
        }
        const usize rest = len - i;
        const usize blocks_end = i + (rest & ~usize{7});
        for (; i < blocks_end; i += 8) compress(detail::load_u64(msg + i));
        ntail = rest & 7;
        tail = detail::load_partial(msg + i, ntail);
    }

    // Hashes the low `size` (1 to 8) bytes of `x`, all above them zero: the
    // same as `write` of those bytes in little-endian order.
    [[gnu::always_inline]] void write_word(u64 x, usize size) {
        length += size;
        if (ntail == 0) {
            if (size == 8) {  // the common full word: one block, no tail
                compress(x);
                return;
            }
            tail = x;
            ntail = size;
            return;
        }
        // `ntail` is 1 to 7: both shifts below stay under 64.
        tail |= x << (8 * ntail);
        const usize needed = 8 - ntail;
        if (size < needed) {
            ntail += size;
            return;
        }
        compress(tail);
        ntail = size - needed;
        tail = x >> (8 * needed);
    }

    // The hash of everything written so far. The hasher is left as it was,
    // so more can be written and `finish` called again.
    [[nodiscard, gnu::always_inline]] u64 finish() const {
        State s = state;
        const u64 b = (static_cast<u64>(length & 0xff) << 56) | tail;
        s.v3 ^= b;
        S::c_rounds(s);
        s.v0 ^= b;
        s.v2 ^= 0xff;
        S::d_rounds(s);
        return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    }

private:
    [[gnu::always_inline]] void compress(u64 block) {
        state.v3 ^= block;
        S::c_rounds(state);
        state.v0 ^= block;
    }
};

}  // namespace quon::hash::sip
