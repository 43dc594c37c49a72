// `Barrier`: lets a fixed number of threads meet. Each `wait` blocks until
// `n` threads have called it; then all of them go on, and exactly one of
// them, the last to arrive, is told it is the leader. The barrier is then
// ready for the next round.
//
// A barrier for 0 or 1 threads never blocks, and every caller leads.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "hosted/sync/condvar.hpp"
#include "hosted/sync/mutex.hpp"

namespace quon::sync {

// The round in progress: how many threads wait in it, and its number, which
// moves on (wrapping) when the round completes.
struct BarrierState {
    u64 count = 0;
    u64 generation_id = 0;
};

class BarrierWaitResult {
public:
    constexpr explicit BarrierWaitResult(bool is_leader) : is_leader_(is_leader) {}
    // True for exactly one thread of each round.
    [[nodiscard]] constexpr bool is_leader() const { return is_leader_; }

private:
    bool is_leader_;
};

class Barrier {
public:
    explicit Barrier(u64 num_threads) : num_threads_(num_threads) {}
    Barrier(const Barrier&) = delete;
    Barrier& operator=(const Barrier&) = delete;

    // Blocks until the round has all its threads. Panics through the
    // result-unwrap failure when the barrier's mutex is poisoned.
    BarrierWaitResult wait() const;

private:
    Mutex<BarrierState> lock_;
    Condvar cvar_;
    u64 num_threads_;
};

}  // namespace quon::sync

namespace quon::fmt {

// "Barrier { .. }", padded.
template <>
struct Impl<sync::Barrier, Debug> {
    static Result fmt(const sync::Barrier&, Formatter& f);
};
// BarrierWaitResult { is_leader: true }
template <>
struct Impl<sync::BarrierWaitResult, Debug> {
    static Result fmt(const sync::BarrierWaitResult& r, Formatter& f);
};

}  // namespace quon::fmt
