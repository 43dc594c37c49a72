// The parameter type of every path this module takes: any path, OS string or
// text, including a string literal, converts to it in one step and is
// borrowed, never copied.
#pragma once

#include "base/core/types.hpp"
#include "base/str/str.hpp"
#include "heap/string/string.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/path/path.hpp"

namespace quon::fs {

class AsPath {
public:
    AsPath(path::Path p) : inner_(p) {}                          // NOLINT: implicit by design
    AsPath(const path::PathBuf& p) : inner_(p.as_path()) {}      // NOLINT
    AsPath(const path::BoxedPath& p) : inner_(p.as_path()) {}    // NOLINT
    AsPath(ffi::OsStr s) : inner_(s) {}                          // NOLINT
    AsPath(const ffi::OsString& s) : inner_(s.as_os_str()) {}    // NOLINT
    AsPath(str s) : inner_(s) {}                                 // NOLINT
    AsPath(const String& s) : inner_(s.as_str()) {}              // NOLINT
    template <usize N>
    AsPath(const char (&literal)[N]) : inner_(str(literal)) {}   // NOLINT

    path::Path get() const { return inner_; }

private:
    path::Path inner_;
};

}  // namespace quon::fs
