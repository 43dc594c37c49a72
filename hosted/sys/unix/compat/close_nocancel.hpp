// Stand-in for the non-cancellable close.
//
// The original closes a descriptor without being a thread-cancellation point,
// and never needs a retry. Here it is plain `close`, made once: Linux releases
// the descriptor even when the call reports EINTR, so repeating it could
// close a descriptor that another thread has opened in the meantime.
#pragma once

#include <unistd.h>

namespace quon::sys::unix::compat {

inline int close_nocancel(int fd) { return ::close(fd); }

}  // namespace quon::sys::unix::compat
