/*
 * Keeps one process-wide handler for refused allocations in an atomic pointer and runs it just
 * before aborting. Null stands for the default handler, so both the taking and the failing path
 * substitute it.
 */
#include "hosted/alloc/oom.hpp"

#include <atomic>

#include "base/fmt/fmt.hpp"
#include "heap/alloc/global.hpp"
#include "hosted/process/abort.hpp"
#include "hosted/sys_common/util.hpp"

namespace quon::alloc {
namespace {

// The installed hook; null when none is.
std::atomic<AllocErrorHook> HOOK{nullptr};

}  // namespace

// Passing null has the same effect as taking the hook: the next failure runs the default one.
void set_alloc_error_hook(AllocErrorHook hook) { HOOK.exchange(hook, std::memory_order_seq_cst); }

AllocErrorHook take_alloc_error_hook() {
    AllocErrorHook previous = HOOK.exchange(nullptr, std::memory_order_seq_cst);
    return previous != nullptr ? previous : &default_alloc_error_hook;
}

void default_alloc_error_hook(Layout layout) {
    sys_common::util::dumb_print(fmt::format_args<"memory allocation of {} bytes failed\n">(layout.size()));
}

}  // namespace quon::alloc

extern "C" {

void quon_oom(quon::alloc::Layout layout) {
    quon::alloc::AllocErrorHook hook = quon::alloc::HOOK.load(std::memory_order_seq_cst);
    if (hook == nullptr) hook = &quon::alloc::default_alloc_error_hook;
    // The hook may return; the abort below then still ends the process.
    hook(layout);
    quon::process::abort();
}

void __qg_oom(quon::usize size, quon::usize align) {
    quon_oom(quon::alloc::Layout::from_size_align_unchecked(size, align));
}

}
