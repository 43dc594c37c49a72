// Lookup of a key in the tree: a linear scan of each node's keys from the
// left, descending through the edge where the scan stopped.
//
// `compare(key, stored)` gives the order of the searched key against a
// stored one as a value tested with `< 0` and `== 0` (a three-way
// comparison result). It may throw; the search changes nothing, so the
// exception leaves the tree as it was.
#pragma once

#include "base/core/types.hpp"
#include "heap/collections/btree/node.hpp"

namespace quon::collections {

// The default key order: `a <=> b`.
struct KeyOrder {
    template <class A, class B>
        requires requires(const A& a, const B& b) { a <=> b; }
    constexpr auto operator()(const A& a, const B& b) const {
        return a <=> b;
    }
};

}  // namespace quon::collections

namespace quon::collections::btree {

// Found: `kv` is the pair with an equal key. Not found: `edge` is the leaf
// edge where the key would be inserted.
template <class K, class V>
struct SearchResult {
    bool found;
    usize idx;
    NodeRef<K, V> node;

    KVHandle<K, V> kv() const { return {node, idx}; }
    EdgeHandle<K, V> edge() const { return {node, idx}; }
};

template <class K, class V, class Q, class Compare>
SearchResult<K, V> search_tree(NodeRef<K, V> node, const Q& key, const Compare& compare) {
    for (;;) {
        const usize len = node.len();
        const K* keys = node.keys();
        usize i = 0;
        for (; i < len; ++i) {
            const auto order = compare(key, keys[i]);
            if (order < 0) break;
            if (order == 0) return {true, i, node};
        }
        if (node.height == 0) return {false, i, node};
        node = node.child(i);
    }
}

}  // namespace quon::collections::btree
