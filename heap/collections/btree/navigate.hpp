// In-order walks over the tree: from a leaf edge to the next pair and from a
// pair to the next leaf edge, and the owning walk that frees each node as it
// leaves it.
//
// Stepping never looks past the tree's last pair: every walk here counts
// the pairs it still has to visit, and the steps marked "unchecked" rely on
// that count, not on a test for the root.
#pragma once

#include "base/core/types.hpp"
#include "heap/collections/btree/node.hpp"

namespace quon::collections::btree {

template <class K, class V>
EdgeHandle<K, V> first_leaf_edge(NodeRef<K, V> node) {
    while (node.height > 0) node = node.child(0);
    return {node, 0};
}

template <class K, class V>
EdgeHandle<K, V> last_leaf_edge(NodeRef<K, V> node) {
    while (node.height > 0) node = node.child(node.len());
    return {node, node.len()};
}

template <class K, class V>
struct LeafRange {
    EdgeHandle<K, V> front;
    EdgeHandle<K, V> back;
};

// The first and the last leaf edge of the tree under `root`.
template <class K, class V>
LeafRange<K, V> full_range(NodeRef<K, V> root) {
    return {first_leaf_edge(root), last_leaf_edge(root)};
}

// The pair right of `edge` in order: ascends while the edge is the last of
// its node. A pair must follow.
template <class K, class V>
KVHandle<K, V> next_kv_unchecked(EdgeHandle<K, V> edge) {
    while (edge.idx >= edge.node.len()) edge = edge.node.parent_edge();
    return {edge.node, edge.idx};
}

// The pair left of `edge` in order: ascends while the edge is the first of
// its node. A pair must precede.
template <class K, class V>
KVHandle<K, V> prev_kv_unchecked(EdgeHandle<K, V> edge) {
    while (edge.idx == 0) edge = edge.node.parent_edge();
    return {edge.node, edge.idx - 1};
}

// The leaf edge right after `kv`: the edge itself in a leaf, else the first
// leaf edge under the edge to its right.
template <class K, class V>
EdgeHandle<K, V> next_leaf_edge(KVHandle<K, V> kv) {
    if (kv.node.height == 0) return {kv.node, kv.idx + 1};
    return first_leaf_edge(kv.node.child(kv.idx + 1));
}

// The owning form of `next_kv_unchecked`: every node the walk ascends out
// of has been fully visited and is freed on the way. A pair must follow.
template <class K, class V>
KVHandle<K, V> next_kv_unchecked_dealloc(EdgeHandle<K, V> edge) {
    while (edge.idx >= edge.node.len()) {
        const NodeRef<K, V> done = edge.node;
        edge = done.parent_edge();
        done.deallocate();
    }
    return {edge.node, edge.idx};
}

// Frees the node of `edge` and all its ancestors, when the owning walk has
// visited every pair.
template <class K, class V>
void deallocating_end(EdgeHandle<K, V> edge) {
    NodeRef<K, V> node = edge.node;
    for (;;) {
        InternalNode<K, V>* parent = node.node->parent;
        node.deallocate();
        if (parent == nullptr) return;
        node = NodeRef<K, V>{&parent->data, node.height + 1};
    }
}

}  // namespace quon::collections::btree
