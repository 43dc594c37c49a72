// Removal of one pair with the repairs that keep every node other than the
// root at MIN_LEN pairs or more, tracking where the next pair in order is
// through every move, so that a walk can continue from there.
//
// An underfull node is repaired through the parent's pair next to it, with
// the left sibling when it has one, else the right. When the two nodes and
// that pair hold more than CAPACITY pairs together, one pair is stolen
// across (the sibling had MIN_LEN + 2 or more); otherwise the two nodes and
// the pair are merged into one, which can leave the parent underfull in
// turn, so the repair continues upwards. A merge into the root's last pair
// leaves the root empty; the caller then lowers the tree by one level.
#pragma once

#include "base/core/types.hpp"
#include "heap/collections/btree/navigate.hpp"
#include "heap/collections/btree/node.hpp"

namespace quon::collections::btree {

template <class K, class V>
struct RemovedKV {
    K key;
    V val;
    // The leaf edge right before the pair that followed the removed one.
    EdgeHandle<K, V> pos;
    // The root is an internal node that lost its last pair.
    bool emptied_internal_root;
};

namespace detail {

// Repairs the underfull internal node `node` and, after a merge, its
// ancestors. Returns whether the root was left empty.
template <class K, class V>
bool fix_internal_ancestors(NodeRef<K, V> node) {
    for (;;) {
        if (node.is_root()) return node.len() == 0;
        if (node.len() >= MIN_LEN) return false;
        bool node_is_left = false;
        const BalancingContext<K, V> ctx = choose_parent_kv(node, node_is_left);
        if (ctx.left.len() + ctx.right.len() + 1 > CAPACITY) {
            if (node_is_left)
                steal_right(ctx);
            else
                steal_left(ctx);
            return false;
        }
        node = merge(ctx);
    }
}

// Repairs the underfull non-root leaf holding `pos` and then its ancestors;
// moves `pos` along with the pairs around it. Kept out of line: the common
// removal, from a leaf that keeps enough pairs, is inlined into its caller.
template <class K, class V>
[[gnu::noinline]] bool fix_leaf(EdgeHandle<K, V>& pos) {
    bool node_is_left = false;
    const BalancingContext<K, V> ctx = choose_parent_kv(pos.node, node_is_left);
    if (ctx.left.len() + ctx.right.len() + 1 > CAPACITY) {
        if (node_is_left) {
            steal_right(ctx);
        } else {
            steal_left(ctx);
            pos.idx += 1;
        }
        return false;
    }
    const usize left_len = ctx.left.len();
    const NodeRef<K, V> parent = merge(ctx);
    if (!node_is_left) pos = EdgeHandle<K, V>{ctx.left, left_len + 1 + pos.idx};
    return fix_internal_ancestors(parent);
}

}  // namespace detail

// Takes the pair at `kv` out of its leaf and repairs the leaf if it fell
// below MIN_LEN pairs.
template <class K, class V>
[[gnu::always_inline]] inline RemovedKV<K, V> remove_leaf_kv(KVHandle<K, V> kv) {
    const usize len = kv.node.len();
    RemovedKV<K, V> out{detail::slot_remove(kv.node.keys(), len, kv.idx),
                        detail::slot_remove(kv.node.vals(), len, kv.idx), EdgeHandle<K, V>{kv.node, kv.idx}, false};
    kv.node.node->len = static_cast<u16>(len - 1);
    if (len - 1 < MIN_LEN && !kv.node.is_root()) out.emptied_internal_root = detail::fix_leaf(out.pos);
    return out;
}

// Removes the pair at `kv` from anywhere in the tree. A pair of an internal
// node trades places with its in-order predecessor, the last pair of the
// rightmost leaf of its left subtree, which is what is taken out of a leaf.
template <class K, class V>
[[gnu::always_inline]] inline RemovedKV<K, V> remove_kv_tracking(KVHandle<K, V> kv) {
    if (kv.node.height == 0) return remove_leaf_kv(kv);

    const EdgeHandle<K, V> leaf_end = last_leaf_edge(kv.node.child(kv.idx));
    RemovedKV<K, V> pred = remove_leaf_kv(KVHandle<K, V>{leaf_end.node, leaf_end.idx - 1});
    // The repairs may have moved the internal pair, even down into the leaf;
    // it is still the pair that follows the predecessor's old place.
    const KVHandle<K, V> internal = next_kv_unchecked(pred.pos);
    K& slot_key = key_at(internal);
    V& slot_val = val_at(internal);
    RemovedKV<K, V> out{K(static_cast<K&&>(slot_key)), V(static_cast<V&&>(slot_val)), next_leaf_edge(internal),
                        pred.emptied_internal_root};
    slot_key.~K();
    slot_val.~V();
    ::new (static_cast<void*>(&slot_key)) K(static_cast<K&&>(pred.key));
    ::new (static_cast<void*>(&slot_val)) V(static_cast<V&&>(pred.val));
    return out;
}

}  // namespace quon::collections::btree
