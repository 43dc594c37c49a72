// The parameter type of the names, values and paths this module takes: any
// OS string, path or text, including a string literal, converts to it in one
// step and is borrowed, never copied.
#pragma once

#include "base/core/types.hpp"
#include "base/str/str.hpp"
#include "heap/string/string.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/path/path.hpp"

namespace quon::env {

class AsOsStr {
public:
    AsOsStr(ffi::OsStr s) : inner_(s) {}                                // NOLINT: implicit by design
    AsOsStr(const ffi::OsString& s) : inner_(s.as_os_str()) {}          // NOLINT
    AsOsStr(str s) : inner_(s) {}                                       // NOLINT
    AsOsStr(const String& s) : inner_(s.as_str()) {}                    // NOLINT
    AsOsStr(path::Path p) : inner_(p.as_os_str()) {}                    // NOLINT
    AsOsStr(const path::PathBuf& p) : inner_(p.as_os_str()) {}          // NOLINT
    template <usize N>
    AsOsStr(const char (&literal)[N]) : inner_(str(literal)) {}         // NOLINT

    ffi::OsStr get() const { return inner_; }

private:
    ffi::OsStr inner_;
};

}  // namespace quon::env
