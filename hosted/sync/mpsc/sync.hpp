// The queue of senders waiting for room in a bounded channel. Each waiting
// sender owns a `Node` (on its stack) for as long as it is queued; the
// queue links the nodes and hands out the tokens that wake them, first
// queued first.
#pragma once

#include "base/option/option.hpp"
#include "hosted/sync/mpsc/blocking.hpp"

namespace quon::sync::mpsc::sync {

struct Node {
    Option<blocking::SignalToken> token;
    Node* next = nullptr;
};

class Queue {
public:
    constexpr Queue() = default;

    // Appends `node` with a fresh token pair of the calling thread: the node
    // keeps the signal token (releasing any it held), the caller gets the
    // wait token.
    [[nodiscard]] blocking::WaitToken enqueue(Node* node);
    // The signal token of the first queued node, which leaves the queue; none
    // when the queue is empty.
    [[nodiscard]] Option<blocking::SignalToken> dequeue();

private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
};

}  // namespace quon::sync::mpsc::sync
