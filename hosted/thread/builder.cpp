/*
 * Supplies the default thread stack size, read from QUON_MIN_STACK and cached in MIN, and the
 * debug form of Builder. Once a size is cached, later changes to the variable go unseen.
 */
#include "hosted/thread/builder.hpp"

#include <atomic>

#include "base/fmt/fmt.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"
#include "base/num/from_str_radix.hpp"
#include "base/option/option_debug.hpp"
#include "hosted/env/vars.hpp"

namespace quon::thread {

namespace {

constexpr usize DEFAULT_MIN_STACK = 2 * 1024 * 1024;

// 0: not computed yet; otherwise the size plus 1.
constinit std::atomic<u64> MIN{0};

// An unset, undecodable or unparsable value falls back to 2 MiB; a parsed 0 is returned as it is.
usize read_min_stack() {
    const Option<ffi::OsString> value = env::var_os(ffi::OsStr("QUON_MIN_STACK"));
    if (value.is_none()) return DEFAULT_MIN_STACK;
    const Option<str> text = value.value().as_os_str().to_str();
    if (text.is_none()) return DEFAULT_MIN_STACK;
    const auto parsed = num::from_str_radix<u64>(text.value(), 10);
    return parsed.is_ok() ? parsed.value() : DEFAULT_MIN_STACK;
}

}  // namespace

usize min_stack() {
    // Relaxed order is enough because MIN publishes no other data; threads racing here may each
    // read the variable. 2 MiB is cached as 2097153.
    const u64 cached = MIN.load(std::memory_order_relaxed);
    if (cached != 0) return cached - 1;
    const usize size = read_min_stack();
    (void)MIN.exchange(size + 1, std::memory_order_relaxed);
    return size;
}

}  // namespace quon::thread

namespace quon::fmt {

Result Impl<thread::Builder, Debug>::fmt(const thread::Builder& b, Formatter& f) {
    return f.debug_struct("Builder").field("name", b.get_name()).field("stack_size", b.get_stack_size()).finish();
}

}  // namespace quon::fmt
