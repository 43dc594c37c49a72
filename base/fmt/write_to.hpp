// Formatting into any `fmt::Write` sink with a template checked during
// compilation, without naming the argument pack:
//
//     fmt::FixedBuffer<64> line;
//     quon::write<"{:>8} = {:#x}">(line, name, value);   // fmt::Result
//     quon::writeln<"{} of {}">(sink, done, total);      // adds "\n"
//
// Each returns the sink's result: the first error of the sink or of a
// formatting function stops the template there. The same two names format
// into an `io::Write` stream (hosted/io/print.hpp) and return its
// `io::Result`. The templates are checked as those of `quon::format` are
// (base/fmt/format_args.hpp). The pack is built and used within the one
// call, so it never outlives the values.
#pragma once

#include <type_traits>

#include "base/fmt/argument.hpp"
#include "base/fmt/format_args.hpp"
#include "base/fmt/template.hpp"
#include "base/fmt/with_newline.hpp"
#include "base/fmt/write.hpp"

namespace quon {

namespace detail {
// A sink, or a temporary sink, that may be written.
template <class W>
concept MutableSink =
    std::is_base_of_v<fmt::Write, std::remove_cvref_t<W>> && !std::is_const_v<std::remove_reference_t<W>>;
}  // namespace detail

template <fmt::FixedString S, class W, class... Ts>
    requires detail::MutableSink<W>
fmt::Result write(W&& sink, const Ts&... values) {
    return sink.write_fmt(fmt::format_args<S>(values...));
}

template <fmt::FixedString S, class W, class... Ts>
    requires detail::MutableSink<W>
fmt::Result writeln(W&& sink, const Ts&... values) {
    return sink.write_fmt(fmt::format_args<fmt::with_newline(S)>(values...));
}

}  // namespace quon
