/*
 * Turns the channel's receive errors into text. Display goes through description, so those two
 * wordings cannot drift apart, while Debug writes the variant name itself. Failure has a Debug
 * form only.
 */
#include "hosted/sync/mpsc/error.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::sync::mpsc {

str description(RecvError) { return "receiving on a closed channel"; }

str description(TryRecvError error) {
    // Any value other than Empty reads as closed, so a variant added later would need its own
    // branch here.
    return error == TryRecvError::Empty ? str("receiving on an empty channel") : str("receiving on a closed channel");
}

str description(RecvTimeoutError error) {
    return error == RecvTimeoutError::Timeout ? str("timed out waiting on channel")
                                              : str("channel is empty and sending half is closed");
}

}  // namespace quon::sync::mpsc

namespace quon::fmt {

using namespace sync::mpsc;

Result Impl<RecvError, Display>::fmt(const RecvError& e, Formatter& f) { return f.write_str(description(e)); }
Result Impl<RecvError, Debug>::fmt(const RecvError&, Formatter& f) { return f.write_str("RecvError"); }

Result Impl<TryRecvError, Display>::fmt(const TryRecvError& e, Formatter& f) { return f.write_str(description(e)); }
Result Impl<TryRecvError, Debug>::fmt(const TryRecvError& e, Formatter& f) {
    return f.write_str(e == TryRecvError::Empty ? str("Empty") : str("Disconnected"));
}

Result Impl<RecvTimeoutError, Display>::fmt(const RecvTimeoutError& e, Formatter& f) {
    return f.write_str(description(e));
}
Result Impl<RecvTimeoutError, Debug>::fmt(const RecvTimeoutError& e, Formatter& f) {
    // Disconnected is 1, which is not Timeout (0), so it takes the second arm.
    return f.write_str(e == RecvTimeoutError::Timeout ? str("Timeout") : str("Disconnected"));
}

// Failure has the same two values as TryRecvError, 0 and 1, and prints the same names.
Result Impl<Failure, Debug>::fmt(const Failure& e, Formatter& f) {
    return f.write_str(e == Failure::Empty ? str("Empty") : str("Disconnected"));
}

}  // namespace quon::fmt
