/*
 * Keeps a process-wide and a per-thread panic count, which must rise and fall together on the same
 * thread.
 */
#include "hosted/panicking/panic_count.hpp"

namespace quon::panicking {

std::atomic<usize> GLOBAL_PANIC_COUNT{0};

namespace panic_count {

constinit thread_local usize LOCAL_PANIC_COUNT [[gnu::tls_model("initial-exec")]] = 0;

bool local_is_zero() { return LOCAL_PANIC_COUNT == 0; }

usize increase() {
    GLOBAL_PANIC_COUNT.fetch_add(1, std::memory_order_seq_cst);
    // 1 for a first panic, 2 for one nested in it.
    return ++LOCAL_PANIC_COUNT;
}

void decrease() {
    GLOBAL_PANIC_COUNT.fetch_sub(1, std::memory_order_seq_cst);
    --LOCAL_PANIC_COUNT;
}

}  // namespace panic_count

}  // namespace quon::panicking
