/*
 * Writes panic positions and panic records as text through a `Formatter`. The Display form of a
 * panic writes a prefix, at most one quoted text and then the position through the `Location`
 * form, giving up at the first failed write. The Debug forms name their fields through the struct
 * builder instead.
 */
#include "base/panic/panic_fmt.hpp"

#include "base/fmt/fmt.hpp"

namespace quon::fmt {

Result Impl<Location, Display>::fmt(const Location& loc, Formatter& f) {
    return f.write_fmt(format_args<"{}:{}:{}">(loc.file(), loc.line(), loc.column()));
}

Result Impl<PanicInfo, Display>::fmt(const PanicInfo& info, Formatter& f) {
    if (f.write_str("panicked at ").is_err()) return err();
    // A message wins over a `str` payload; with neither, the position follows the prefix directly,
    // as in "panicked at a.cpp:3:7".
    if (info.message().is_some()) {
        if (f.write_fmt(format_args<"'{}', ">(*info.message().value())).is_err()) return err();
    } else if (const str* text = info.payload().downcast_ref<str>()) {
        if (f.write_fmt(format_args<"'{}', ">(*text)).is_err()) return err();
    }
    return Impl<Location, Display>::fmt(info.location(), f);
}

Result Impl<Location, Debug>::fmt(const Location& loc, Formatter& f) {
    return f.debug_struct("Location")
        .field("file", loc.file())
        .field("line", loc.line())
        .field("col", loc.column())
        .finish();
}

Result Impl<Any, Debug>::fmt(const Any&, Formatter& f) { return f.pad("Any"); }

Result Impl<PanicInfo, Debug>::fmt(const PanicInfo& info, Formatter& f) {
    const Option<const Arguments*> message = info.message();
    auto builder = f.debug_struct("PanicInfo");
    builder.field("payload", info.payload());
    if (message.is_some())
        builder.field("message", Option<Arguments>(Some(*message.value())));
    else
        builder.field("message", Option<Arguments>());
    return builder.field("location", info.location()).finish();
}

}  // namespace quon::fmt
