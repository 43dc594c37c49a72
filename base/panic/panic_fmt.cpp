#include "base/panic/panic_fmt.hpp"

#include "base/fmt/fmt.hpp"

namespace quon::fmt {

Result Impl<Location, Display>::fmt(const Location& loc, Formatter& f) {
    return f.write_fmt(format_args<"{}:{}:{}">(loc.file(), loc.line(), loc.column()));
}

Result Impl<PanicInfo, Display>::fmt(const PanicInfo& info, Formatter& f) {
    if (f.write_str("panicked at ").is_err()) return err();
    if (info.message().is_some()) {
        if (f.write_fmt(format_args<"'{}', ">(*info.message().value())).is_err()) return err();
    } else if (const str* text = info.payload().downcast_ref<str>()) {
        if (f.write_fmt(format_args<"'{}', ">(*text)).is_err()) return err();
    }
    return Impl<Location, Display>::fmt(info.location(), f);
}

}  // namespace quon::fmt
