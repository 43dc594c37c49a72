#include "hosted/sys_common/thread_local_key.hpp"

#include "base/fmt/fmt.hpp"
#include "hosted/sys_common/util.hpp"

namespace quon::sys_common::thread_local_key {

namespace imp = sys::unix::thread_local_key;

PlatformKey StaticKey::lazy_init() {
    // A platform that hands out 0 hands it out once: a second key is not 0.
    // Key 0 is deleted again, so that nothing leaks.
    PlatformKey key = imp::create(dtor_);
    if (key == 0) {
        const PlatformKey second = imp::create(dtor_);
        imp::destroy(key);
        if (second == 0) [[unlikely]]
            util::abort(fmt::format_args<"assertion failed: key != 0">());
        key = second;
    }
    usize found = 0;
    if (key_.compare_exchange_strong(found, static_cast<usize>(key), std::memory_order_seq_cst)) return key;
    // Another thread published its key first.
    imp::destroy(key);
    return static_cast<PlatformKey>(found);
}

}  // namespace quon::sys_common::thread_local_key
