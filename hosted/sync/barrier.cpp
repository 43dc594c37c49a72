#include "hosted/sync/barrier.hpp"

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"

namespace quon::sync {

BarrierWaitResult Barrier::wait() const {
    MutexGuard<BarrierState> state = lock_.lock().unwrap();
    const u64 local_generation = state->generation_id;
    state->count += 1;
    if (state->count < num_threads_) {
        // Released when the round's last thread moves the generation on; a
        // spurious wake-up finds it unchanged and waits again.
        (void)cvar_
            .wait_while(static_cast<MutexGuard<BarrierState>&&>(state),
                        [&](const BarrierState& s) {
                            return local_generation == s.generation_id && s.count < num_threads_;
                        })
            .unwrap();
        return BarrierWaitResult(false);
    }
    state->count = 0;
    state->generation_id += 1;  // unsigned: wraps
    cvar_.notify_all();
    return BarrierWaitResult(true);
}

}  // namespace quon::sync

namespace quon::fmt {

Result Impl<sync::Barrier, Debug>::fmt(const sync::Barrier&, Formatter& f) { return f.pad("Barrier { .. }"); }

Result Impl<sync::BarrierWaitResult, Debug>::fmt(const sync::BarrierWaitResult& r, Formatter& f) {
    return f.debug_struct("BarrierWaitResult").field("is_leader", r.is_leader()).finish();
}

}  // namespace quon::fmt
