// Why an environment variable could not be read as text.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/str/str.hpp"
#include "heap/error/error.hpp"
#include "hosted/ffi/os_str.hpp"

namespace quon::env {

// `NotPresent`: the variable is not set. `NotUnicode`: its value, carried
// here, is not valid UTF-8.
class VarError final : public error::ErrorOf<VarError> {
public:
    enum class Kind : u8 { NotPresent, NotUnicode };

    static VarError not_present() { return VarError(Kind::NotPresent, ffi::OsString()); }
    static VarError not_unicode(ffi::OsString value) {
        return VarError(Kind::NotUnicode, static_cast<ffi::OsString&&>(value));
    }

    Kind kind() const { return kind_; }
    // The value of a `NotUnicode` error (empty for `NotPresent`).
    const ffi::OsString& value() const { return value_; }
    ffi::OsString into_value() && { return static_cast<ffi::OsString&&>(value_); }

    // "environment variable not found", resp. "environment variable was not
    // valid unicode".
    str description() const override;
    // The description; for `NotUnicode` followed by ": " and the value in
    // the byte-string Debug form.
    fmt::Result display(fmt::Formatter& f) const override;
    // NotPresent, or NotUnicode("\xFF")
    fmt::Result debug(fmt::Formatter& f) const override;

    friend bool operator==(const VarError& a, const VarError& b) {
        return a.kind_ == b.kind_ && a.value_ == b.value_;
    }

private:
    VarError(Kind kind, ffi::OsString&& value) : kind_(kind), value_(static_cast<ffi::OsString&&>(value)) {}

    Kind kind_;
    ffi::OsString value_;  // empty for NotPresent
};

}  // namespace quon::env
