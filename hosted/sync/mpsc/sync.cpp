/*
 * Keeps a singly linked list through caller-owned nodes; neither method locks, so calls must not
 * overlap.
 */
#include "hosted/sync/mpsc/sync.hpp"

namespace quon::sync::mpsc::sync {

blocking::WaitToken Queue::enqueue(Node* node) {
    blocking::Tokens pair = blocking::tokens();
    node->token = Some(static_cast<blocking::SignalToken&&>(pair.signal));
    node->next = nullptr;
    if (tail_ == nullptr) {
        head_ = node;
    } else {
        tail_->next = node;
    }
    tail_ = node;
    return static_cast<blocking::WaitToken&&>(pair.wait);
}

Option<blocking::SignalToken> Queue::dequeue() {
    if (head_ == nullptr) return None;
    Node* node = head_;
    head_ = node->next;
    // Removing the last node also clears the tail; otherwise the next enqueue would write through
    // a departed node.
    if (head_ == nullptr) tail_ = nullptr;
    node->next = nullptr;
    Option<blocking::SignalToken> token = static_cast<Option<blocking::SignalToken>&&>(node->token);
    node->token = None;
    // enqueue stores a token in each node it links, so unwrap finds one.
    return Some(static_cast<Option<blocking::SignalToken>&&>(token).unwrap());
}

}  // namespace quon::sync::mpsc::sync
