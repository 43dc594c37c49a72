// `Frame`: one frame of a stack walk, and the walk itself.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/fmt.hpp"
#include "hosted/sys/unix/unwind.hpp"

namespace quon::backtrace {

class Frame {
public:
    // A live frame of the walk in progress; valid only inside the visitor.
    static Frame raw(sys::unix::unwind::Context* context) { return Frame(context, 0, 0, 0); }
    // A recorded frame.
    static Frame cloned(usize ip, usize sp, usize symbol_address) { return Frame(nullptr, ip, sp, symbol_address); }

    [[nodiscard]] usize ip() const;
    // The frame's canonical frame address.
    [[nodiscard]] usize sp() const;
    // The start of the function the frame is in (0 when the unwinder does
    // not know it).
    [[nodiscard]] usize symbol_address() const;
    // A recorded copy that outlives the walk.
    [[nodiscard]] Frame clone() const;

private:
    Frame(sys::unix::unwind::Context* context, usize ip, usize sp, usize symbol_address)
        : context_(context), ip_(ip), sp_(sp), symbol_address_(symbol_address) {}
    sys::unix::unwind::Context* context_;
    usize ip_;
    usize sp_;
    usize symbol_address_;
};

// What the walk calls for each frame, innermost first; returning false ends
// the walk.
class FrameVisitor {
public:
    virtual bool visit(const Frame& frame) = 0;

protected:
    ~FrameVisitor() = default;
};

// Walks the calling thread's stack. Callers hold the backtrace lock. The
// visitor must not unwind: a panic out of it aborts the process.
void trace_unsynchronized(FrameVisitor& visitor);

// The callback given to the unwinder.
sys::unix::unwind::ReasonCode trace_fn(sys::unix::unwind::Context* context, void* argument);

}  // namespace quon::backtrace

namespace quon::backtrace {
struct BytesOrWideString;
}  // namespace quon::backtrace

namespace quon::fmt {
template <>
struct Impl<backtrace::Frame, Debug> {
    static Result fmt(const backtrace::Frame& frame, Formatter& f);
};
// `Bytes([..])` or `Wide([..])`: the kind around the data.
template <>
struct Impl<backtrace::BytesOrWideString, Debug> {
    static Result fmt(const backtrace::BytesOrWideString& s, Formatter& f);
};
}  // namespace quon::fmt
