// The panic handler: the single target of every freestanding panic.
#include "base/panic/panic_info.hpp"
#include "base/panicking/entry.hpp"
#include "hosted/panicking/core.hpp"
#include "hosted/panicking/payloads.hpp"
#include "hosted/sys_common/backtrace.hpp"

extern "C" void quon_begin_unwind(const quon::PanicInfo* info) {
    using namespace quon;
    using namespace quon::panicking;
    static constexpr str no_pieces[] = {""};
    const fmt::Arguments no_message(Slice<const str>(no_pieces, 0), Slice<const fmt::ArgumentV1>());
    const fmt::Arguments& message = info->message().is_some() ? *info->message().value() : no_message;
    const Location& location = info->location();
    // The work is inlined into the marker: it is the one frame between this
    // handler and the raise.
    sys_common::backtrace::__quon_end_short_backtrace([&]() __attribute__((always_inline)) {
        // A message of one text needs no formatting: the text is the payload.
        const Option<str> text = message.as_str();
        if (text.is_some()) {
            if (info->payload().is<TransientText>()) {
                TransientStrPayload payload(text.value());
                panicking::detail::panic_with_hook(payload, &message, location);
            }
            StrPanicPayload payload(text.value());
            panicking::detail::panic_with_hook(payload, &message, location);
        }
        FormatStringPayload payload(message);
        panicking::detail::panic_with_hook(payload, &message, location);
    });
    __builtin_unreachable();
}
