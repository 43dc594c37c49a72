#include "hosted/backtrace/frame.hpp"

#include "base/fmt/builders.hpp"
#include "base/panicking/entry.hpp"
#include "hosted/sys/unix/calls/unwind_trace.hpp"

namespace quon::backtrace {

namespace unwind = sys::unix::unwind;

usize Frame::ip() const { return context_ != nullptr ? unwind::_Unwind_GetIP(context_) : ip_; }
usize Frame::sp() const { return context_ != nullptr ? unwind::_Unwind_GetCFA(context_) : sp_; }
usize Frame::symbol_address() const {
    return context_ != nullptr ? unwind::_Unwind_GetRegionStart(context_) : symbol_address_;
}

// Reads the live context once per value: a capture clones every frame of the
// walk, so this is on its hot path.
Frame Frame::clone() const {
    if (context_ == nullptr) return *this;
    return cloned(unwind::_Unwind_GetIP(context_), unwind::_Unwind_GetCFA(context_),
                  unwind::_Unwind_GetRegionStart(context_));
}

namespace {

// Armed around each visit: a visitor that unwinds instead of returning
// leaves it armed, and its destructor then panics, which during an unwind
// ends the process.
struct Bomb {
    bool enabled = true;
    ~Bomb() noexcept(false) {
        if (enabled) panicking::panic("cannot panic during the backtrace function");
    }
};

}  // namespace

unwind::ReasonCode trace_fn(unwind::Context* context, void* argument) {
    FrameVisitor& visitor = *static_cast<FrameVisitor*>(argument);
    const Frame frame = Frame::raw(context);
    Bomb bomb;
    const bool keep_going = visitor.visit(frame);
    bomb.enabled = false;
    return keep_going ? unwind::ReasonCode::_URC_NO_REASON : unwind::ReasonCode::_URC_FAILURE;
}

void trace_unsynchronized(FrameVisitor& visitor) { (void)unwind::trace(&trace_fn, &visitor); }

}  // namespace quon::backtrace

namespace quon::fmt {

Result Impl<backtrace::Frame, Debug>::fmt(const backtrace::Frame& frame, Formatter& f) {
    const void* ip = reinterpret_cast<const void*>(frame.ip());
    const void* symbol_address = reinterpret_cast<const void*>(frame.symbol_address());
    return f.debug_struct("Frame").field("ip", ip).field("symbol_address", symbol_address).finish();
}

}  // namespace quon::fmt
