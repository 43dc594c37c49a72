// Printing the calling thread's backtrace in the library's text layout.
#pragma once

#include "base/fmt/fmt.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/write.hpp"
#include "hosted/sys_common/backtrace.hpp"

namespace quon::sys_common::backtrace {

// Writes the backtrace of the calling thread to `out` as one formatted
// write, under the backtrace lock.
io::Result<Unit> print(io::Write& out, PrintFmt format);
// The same, for a caller that holds the lock already.
io::Result<Unit> print_locked(io::Write& out, PrintFmt format);

// The text: "stack backtrace:", the frames (in the short style those between
// the two markers, at most 101 visited), and in the short style the note.
fmt::Result _print_fmt(fmt::Formatter& f, PrintFmt format);

}  // namespace quon::sys_common::backtrace
