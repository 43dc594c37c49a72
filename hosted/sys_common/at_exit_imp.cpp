#include "hosted/sys_common/at_exit_imp.hpp"

#include "base/panicking/assert.hpp"
#include "hosted/sys_common/mutex.hpp"

namespace quon::sys_common::at_exit_imp {

namespace {

// Guards `QUEUE`. Never held while a callable runs, so a callable may push.
constinit StaticMutex LOCK;

// `QUEUE` is 0 (no list yet), the address of an owned list, or `DONE`
// (shut down for good). An integer rather than a pointer so that both it and
// the sentinel are constant-initialised: a registration made from another
// library's static constructor finds them in place. Only ever read or
// written under `LOCK`.
constexpr usize DONE = 1;
constinit usize QUEUE = 0;

// Takes the current value out and leaves `replacement` in its place.
usize take_queue(usize replacement) {
    StaticMutex::Guard guard = LOCK.lock();
    const usize taken = QUEUE;
    QUEUE = replacement;
    return taken;
}

}  // namespace

bool push(Box<ExitCallable> f) {
    {
        StaticMutex::Guard guard = LOCK.lock();
        if (QUEUE != DONE) {
            if (QUEUE == 0) QUEUE = reinterpret_cast<usize>(Box<Queue>::make().into_raw());
            reinterpret_cast<Queue*>(QUEUE)->push(static_cast<Box<ExitCallable>&&>(f));
            return true;
        }
    }
    // Shut down: `f` is destroyed on return, with the lock released, since
    // its destructor may itself try to register.
    return false;
}

void cleanup() {
    for (usize pass = 1; pass <= ITERS; ++pass) {
        const usize queue = take_queue(pass == ITERS ? DONE : 0);
        QUON_ASSERT(queue != DONE);
        if (queue == 0) continue;
        // Owned from here: freed after its callables ran, also when one of
        // them panics (the rest are then destroyed unrun).
        Box<Queue> list = Box<Queue>::from_raw(reinterpret_cast<Queue*>(queue));
        for (usize i = 0; i < list->len(); ++i) {
            Box<ExitCallable> f = static_cast<Box<ExitCallable>&&>((*list)[i]);
            f->call();
        }
    }
}

}  // namespace quon::sys_common::at_exit_imp
