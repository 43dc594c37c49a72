// A 16-byte block of bytes and the one question the byte searches ask of it:
// which of its bytes equal a given byte, as a 16-bit mask (bit i for byte i).
//
// The implementation is chosen once, here, per target: on x86-64 the block is
// an SSE2 register (part of the baseline instruction set, so no run-time test
// is needed); elsewhere it is two 64-bit words with the classic zero-byte
// test. Both read exactly the 16 bytes they are given.
#pragma once

#if defined(__SSE2__)
#include "base/slice/internal/block16_sse2.hpp"
#else
#include "base/slice/internal/block16_swar.hpp"
#endif
