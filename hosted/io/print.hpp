// Printing from C++ with templates checked during compilation:
//
//     quon::println<"{} items in {:?}">(count, name);
//     quon::eprint<"progress: {}%">(percent);
//     quon::writeln<"{:>8}">(writer, value).unwrap();
//
// `print` and `println` go to standard output (or the thread's capture),
// `eprint` and `eprintln` to standard error; an I/O failure panics with
// "failed printing to stdout: " (or "stderr: ") and the error. The newline
// of `println`/`eprintln` is part of the template's last piece, so a line is
// one formatted write under one lock and never interleaved with other
// threads' output. `write`/`writeln` format into any `io::Write` and return
// its result (into a `fmt::Write` sink, see base/fmt/write_to.hpp). The templates are checked as those of `quon::format` are (see
// base/fmt/format_args.hpp).
#pragma once

#include <type_traits>

#include "base/core/types.hpp"
#include "base/fmt/format_args.hpp"
#include "base/fmt/template.hpp"
#include "base/fmt/with_newline.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/stdio.hpp"
#include "hosted/io/write.hpp"

namespace quon {

namespace detail {
// A writer, or a temporary writer such as `io::stdout()`, that may be written.
template <class W>
concept MutableWriter =
    std::is_base_of_v<io::Write, std::remove_cvref_t<W>> && !std::is_const_v<std::remove_reference_t<W>>;
}  // namespace detail

template <fmt::FixedString S, class... Ts>
void print(const Ts&... values) {
    io::_print(fmt::format_args<S>(values...));
}

template <fmt::FixedString S, class... Ts>
void println(const Ts&... values) {
    io::_print(fmt::format_args<fmt::with_newline(S)>(values...));
}

template <fmt::FixedString S, class... Ts>
void eprint(const Ts&... values) {
    io::_eprint(fmt::format_args<S>(values...));
}

template <fmt::FixedString S, class... Ts>
void eprintln(const Ts&... values) {
    io::_eprint(fmt::format_args<fmt::with_newline(S)>(values...));
}

template <fmt::FixedString S, class W, class... Ts>
    requires detail::MutableWriter<W>
io::Result<Unit> write(W&& writer, const Ts&... values) {
    return writer.write_fmt(fmt::format_args<S>(values...));
}

template <fmt::FixedString S, class W, class... Ts>
    requires detail::MutableWriter<W>
io::Result<Unit> writeln(W&& writer, const Ts&... values) {
    return writer.write_fmt(fmt::format_args<fmt::with_newline(S)>(values...));
}

}  // namespace quon
