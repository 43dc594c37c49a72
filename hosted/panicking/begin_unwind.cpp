// The panic handler. Until the full panic runtime (hook, counters,
// unwinding) is in place, a panic reports itself on descriptor 2 and aborts:
//     thread 'main' panicked at 'message', file:line:col
#include "base/fmt/fmt.hpp"
#include "base/panic/panic_fmt.hpp"
#include "base/panic/panic_info.hpp"
#include "hosted/process/abort.hpp"
#include "hosted/sys_common/util.hpp"

extern "C" void quon_begin_unwind(const quon::PanicInfo* info) {
    using namespace quon;
    static constexpr str empty_pieces[] = {""};
    const fmt::Arguments no_message(empty_pieces, Slice<const fmt::ArgumentV1>());
    const fmt::Arguments& message = info->message().is_some() ? *info->message().value() : no_message;
    sys_common::util::dumb_print(
        fmt::format_args<"thread '{}' panicked at '{}', {}\n">(str("main"), message, info->location()));
    process::abort();
}
