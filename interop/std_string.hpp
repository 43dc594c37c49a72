// The standard text types in the library's formatting, and a sink that
// appends to a std::string. For C++ callers only: the library itself never
// includes this header, so nothing in libquon.so depends on the caller's
// standard library.
//
//     std::string log;
//     quon::StdStringWriter out(log);
//     quon::writeln<"{:>8}|{:?}">(out, std::string("id"), std::string_view("a\tb"));
//
//   std::string, std::string_view   Display: the text, padded as a `str`;
//                                   Debug: quoted and escaped as a `str`.
//                                   Bytes that are not UTF-8 show as U+FFFD
//                                   (Display) or \xNN (Debug).
//
// The conversions live with the library's own types: a `str` or an lvalue
// `String` converts implicitly to std::string_view, so `std::string(s)`
// copies either; `str::from_utf8(std_text)` and `String::from_utf8(std_text)`
// check a standard text and view or copy it; `==` compares them with
// standard texts.
#pragma once

#include "base/core/requirements.hpp"

#include <string>
#include <string_view>

#include "base/fmt/c_text.hpp"
#include "base/fmt/fmt.hpp"
#include "base/str/str.hpp"
#include "heap/string/string.hpp"

namespace quon {

// Appends every formatted piece to a std::string, which must outlive the
// sink. A failed allocation of the string (std::bad_alloc or
// std::length_error) is reported as `fmt::Error`, which stops the template,
// instead of being thrown through the library's formatting engine; the
// string then holds the pieces before the one that failed.
class StdStringWriter final : public fmt::Write {
public:
    explicit StdStringWriter(std::string& target) : target_(&target) {}

    fmt::Result write_str(str s) override {
#if defined(__cpp_exceptions)
        try {
            target_->append(s.data(), s.len());
        } catch (...) {
            return fmt::err();
        }
#else
        target_->append(s.data(), s.len());
#endif
        return fmt::ok();
    }

    std::string& target() const { return *target_; }

private:
    std::string* target_;
};

// A copy of the text as a std::string.
inline std::string to_std_string(str s) { return std::string(s.data(), s.len()); }
inline std::string to_std_string(const String& s) { return std::string(s.data(), s.len()); }

}  // namespace quon

namespace quon::fmt {

template <class Traits, class Alloc>
struct Impl<std::basic_string<char, Traits, Alloc>, Display> {
    static Result fmt(const std::basic_string<char, Traits, Alloc>& s, Formatter& f) {
        return display_bytes(s.data(), s.size(), f);
    }
};
template <class Traits, class Alloc>
struct Impl<std::basic_string<char, Traits, Alloc>, Debug> {
    static Result fmt(const std::basic_string<char, Traits, Alloc>& s, Formatter& f) {
        return debug_bytes(s.data(), s.size(), f);
    }
};
template <class Traits>
struct Impl<std::basic_string_view<char, Traits>, Display> {
    static Result fmt(const std::basic_string_view<char, Traits>& s, Formatter& f) {
        return display_bytes(s.data(), s.size(), f);
    }
};
template <class Traits>
struct Impl<std::basic_string_view<char, Traits>, Debug> {
    static Result fmt(const std::basic_string_view<char, Traits>& s, Formatter& f) {
        return debug_bytes(s.data(), s.size(), f);
    }
};

}  // namespace quon::fmt
