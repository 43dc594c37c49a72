// Stand-in for the reentrant directory read.
//
// The contract of the original: `readdir_r(stream, entry, &result)` copies
// the stream's next record into `*entry` and sets `result` to `entry`; at
// the end of the directory it sets `result` to null; either way it returns
// 0. On failure it returns the error number, leaves `errno` alone and sets
// `result` to null. Its record carries the name's length (`d_namlen`) and
// room for 1024 name bytes.
//
// The C library here declares its own `readdir_r` deprecated (a warning,
// hence an error in this build), so the stand-in reads with `readdir`, which
// is safe here as long as one stream is not read by two threads at once
// (every caller holds its stream alone). `errno` is cleared before the call:
// a null record with `errno` still 0 is the end, any other null record a
// failure, whose number is returned. The caller's `errno` is restored
// before returning, as the original leaves it.
//
// Differences of the record, which is this system's `dirent`: there is no
// `d_namlen` (the name's length is the count of bytes before its 0 byte),
// and a name has at most 255 bytes. Only the fixed fields and the name with
// its terminator are copied; the bytes of `d_name` after the terminator are
// left as they were.
#pragma once

#include <dirent.h>

namespace quon::sys::unix::compat {

using dirent = ::dirent;

int readdir_r(DIR* stream, dirent* entry, dirent** result);

}  // namespace quon::sys::unix::compat
