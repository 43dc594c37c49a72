// The nodes of the ordered map's B-tree and the operations on one node or on
// a node and its direct neighbours: pushing, inserting into a node with room,
// splitting, stealing through the parent, merging, and the growth and
// shrinking of the root.
//
// A tree of height h has leaves at depth h only. Every node other than the
// root holds MIN_LEN to CAPACITY pairs; an internal node of n pairs has n + 1
// children, child i holding the keys between keys[i - 1] and keys[i], and
// each child records its parent and its index there. Nodes carry no kind
// tag: whether a node is a leaf follows from the height the walk into it
// has counted down, which is why every reference to a node travels with its
// height (`NodeRef`), and every position in a node with its index (`Handle`).
//
// Keys and values are moved with their move constructors followed by the
// destruction of the moved-from object; both must not throw. Nothing here
// compares keys and nothing here fails except by the assertions below, which
// correct use never reaches, so every operation runs to its end and leaves a
// consistent tree.
#pragma once

#include "base/alloc/layout.hpp"
#include "base/core/traits.hpp"
#include "base/core/types.hpp"
#include "base/panicking/entry.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/oom.hpp"
#include "heap/raw_vec/elements.hpp"

namespace quon::collections::btree {

inline constexpr usize B = 6;
inline constexpr usize CAPACITY = 2 * B - 1;
// The fewest pairs a node other than the root holds.
inline constexpr usize MIN_LEN = B - 1;

template <class K, class V>
struct InternalNode;

// The leading part of every node, and the whole of a leaf. The slots
// keys[0..len) and vals[0..len) hold live objects; the rest is raw storage.
template <class K, class V>
struct LeafNode {
    InternalNode<K, V>* parent;  // null at the root
    u16 parent_idx;              // which edge of `parent` points here; meaningful only below the root
    u16 len;
    union {
        K keys[CAPACITY];
    };
    union {
        V vals[CAPACITY];
    };

    LeafNode() : parent(nullptr), parent_idx(0), len(0) {}
    ~LeafNode() {}
    LeafNode(const LeafNode&) = delete;
    LeafNode& operator=(const LeafNode&) = delete;
};

// An internal node of n pairs has edges[0..=n] live.
template <class K, class V>
struct InternalNode {
    LeafNode<K, V> data;
    LeafNode<K, V>* edges[CAPACITY + 1];

    InternalNode() : data() {}
};

namespace detail {

// The move constructor alone does not throw (the standard traits also ask
// the destructor, which a key type may let throw).
template <class T>
inline constexpr bool moves_without_throwing =
    noexcept(::new (static_cast<void*>(nullptr)) T(std::declval<T&&>()));

template <class Node>
Node* allocate_node() {
    constexpr alloc::Layout layout = alloc::Layout::of<Node>();
    void* block = alloc::Global{}.allocate(layout);
    if (block == nullptr) [[unlikely]]
        alloc::handle_alloc_error(layout);
    return ::new (block) Node();
}

template <class Node>
void deallocate_node(Node* node) {
    node->~Node();
    alloc::Global{}.deallocate(node, alloc::Layout::of<Node>());
}

// Moves the object at `from` into the raw slot `to`, leaving `from` raw.
template <class T>
void move_slot(T* to, T* from) {
    ::new (static_cast<void*>(to)) T(static_cast<T&&>(*from));
    from->~T();
}

// Moves `n` (at most CAPACITY) slots from `src` to `dst`, in the direction
// that is safe when the ranges overlap; the slots of `src` outside `dst` are
// left raw. Small trivially copyable slots are copied one by one: for runs
// this short that is faster than a call to the C library's memmove, which
// the compiler would turn the loop into without the empty barrier. Other
// types are move-constructed and the source destroyed.
template <class T>
void shift_slots(T* dst, T* src, usize n) {
    if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= 16) {
        if (reinterpret_cast<usize>(dst) < reinterpret_cast<usize>(src)) {
            for (usize i = 0; i < n; ++i) {
                __builtin_memcpy(dst + i, src + i, sizeof(T));
                asm volatile("" ::: "memory");
            }
        } else {
            for (usize i = n; i-- > 0;) {
                __builtin_memcpy(dst + i, src + i, sizeof(T));
                asm volatile("" ::: "memory");
            }
        }
    } else {
        raw_vec::relocate(dst, src, n);
    }
}

// Opens slot `idx` of the `len` live slots at `slots` and moves `value` in.
template <class T>
void slot_insert(T* slots, usize len, usize idx, T&& value) {
    shift_slots(slots + idx + 1, slots + idx, len - idx);
    ::new (static_cast<void*>(slots + idx)) T(static_cast<T&&>(value));
}

// Takes slot `idx` out of the `len` live slots at `slots`, closing the gap.
template <class T>
T slot_remove(T* slots, usize len, usize idx) {
    T out(static_cast<T&&>(slots[idx]));
    slots[idx].~T();
    shift_slots(slots + idx, slots + idx + 1, len - idx - 1);
    return out;
}

}  // namespace detail

struct KV {};
struct Edge {};

template <class K, class V, class Kind>
struct Handle;

// A node and its height (0 for a leaf). A plain value: copying it copies the
// reference, not the node.
template <class K, class V>
struct NodeRef {
    using Leaf = LeafNode<K, V>;
    using Internal = InternalNode<K, V>;

    Leaf* node;
    usize height;

    usize len() const { return node->len; }
    K* keys() const { return node->keys; }
    V* vals() const { return node->vals; }
    bool is_root() const { return node->parent == nullptr; }

    // Valid only at a height above 0. An internal node begins with its leaf
    // part, so the two addresses are the same.
    Internal* as_internal() const { return reinterpret_cast<Internal*>(node); }
    Leaf** edges() const { return as_internal()->edges; }
    NodeRef child(usize i) const { return NodeRef{edges()[i], height - 1}; }

    // The edge of the parent that points here; the node is not the root.
    Handle<K, V, Edge> parent_edge() const;

    // Points the children at edges [first, last] back at this node.
    void correct_child_links(usize first, usize last) const {
        for (usize i = first; i <= last; ++i) {
            Leaf* c = edges()[i];
            c->parent = as_internal();
            c->parent_idx = static_cast<u16>(i);
        }
    }

    // Frees the node's block (its pairs have been moved out or dropped).
    void deallocate() const {
        if (height == 0)
            detail::deallocate_node(node);
        else
            detail::deallocate_node(as_internal());
    }
};

// A position in a node: the pair at `idx`, or the edge at `idx` (between
// pairs idx - 1 and idx; edges run from 0 to len). Edges exist in leaves too,
// as the gaps where a pair can be inserted.
template <class K, class V, class Kind>
struct Handle {
    NodeRef<K, V> node;
    usize idx;
};

template <class K, class V>
using KVHandle = Handle<K, V, KV>;
template <class K, class V>
using EdgeHandle = Handle<K, V, Edge>;

template <class K, class V>
Handle<K, V, Edge> NodeRef<K, V>::parent_edge() const {
    return EdgeHandle<K, V>{NodeRef{&node->parent->data, height + 1}, node->parent_idx};
}

template <class K, class V>
K& key_at(KVHandle<K, V> kv) {
    return kv.node.keys()[kv.idx];
}
template <class K, class V>
V& val_at(KVHandle<K, V> kv) {
    return kv.node.vals()[kv.idx];
}

template <class K, class V>
NodeRef<K, V> new_leaf() {
    return NodeRef<K, V>{detail::allocate_node<LeafNode<K, V>>(), 0};
}

// Appends a pair to a leaf with room.
template <class K, class V>
void push(NodeRef<K, V> self, K&& key, V&& val) {
    const usize idx = self.len();
    if (!(idx < CAPACITY)) [[unlikely]]
        panicking::panic("assertion failed: idx < CAPACITY");
    ::new (static_cast<void*>(self.keys() + idx)) K(static_cast<K&&>(key));
    ::new (static_cast<void*>(self.vals() + idx)) V(static_cast<V&&>(val));
    self.node->len = static_cast<u16>(idx + 1);
}

// Appends a pair and the edge after it to an internal node with room; `edge`
// is one level lower.
template <class K, class V>
void push(NodeRef<K, V> self, K&& key, V&& val, NodeRef<K, V> edge) {
    if (!(edge.height == self.height - 1)) [[unlikely]]
        panicking::panic("assertion failed: edge.height == self.height - 1");
    const usize idx = self.len();
    if (!(idx < CAPACITY)) [[unlikely]]
        panicking::panic("assertion failed: idx < CAPACITY");
    ::new (static_cast<void*>(self.keys() + idx)) K(static_cast<K&&>(key));
    ::new (static_cast<void*>(self.vals() + idx)) V(static_cast<V&&>(val));
    self.edges()[idx + 1] = edge.node;
    self.node->len = static_cast<u16>(idx + 1);
    self.correct_child_links(idx + 1, idx + 1);
}

// Inserts a pair at the edge of a leaf with fewer than CAPACITY pairs; the
// pair takes index `edge.idx`.
template <class K, class V>
void insert_fit(EdgeHandle<K, V> self, K&& key, V&& val) {
    const usize len = self.node.len();
    detail::slot_insert(self.node.keys(), len, self.idx, static_cast<K&&>(key));
    detail::slot_insert(self.node.vals(), len, self.idx, static_cast<V&&>(val));
    self.node.node->len = static_cast<u16>(len + 1);
}

// Inserts a pair at an edge of an internal node with fewer than CAPACITY
// pairs, with `edge` as the new child to its right (edge index idx + 1).
template <class K, class V>
void insert_fit(EdgeHandle<K, V> self, K&& key, V&& val, NodeRef<K, V> edge) {
    if (!(edge.height == self.node.height - 1)) [[unlikely]]
        panicking::panic("assertion failed: edge.height == self.node.height - 1");
    const usize len = self.node.len();
    insert_fit(self, static_cast<K&&>(key), static_cast<V&&>(val));
    LeafNode<K, V>** edges = self.node.edges();
    detail::shift_slots(edges + self.idx + 2, edges + self.idx + 1, len - self.idx);
    edges[self.idx + 1] = edge.node;
    self.node.correct_child_links(self.idx + 1, len + 1);
}

// The halves of a split node and the pair that separated them.
template <class K, class V>
struct SplitResult {
    NodeRef<K, V> left;
    K key;
    V val;
    NodeRef<K, V> right;
};

// Where a split of a full node around an insertion at edge `edge_idx` puts
// the middle pair, and which half then receives the insertion at which
// edge. Both halves end with MIN_LEN or MIN_LEN + 1 pairs.
struct SplitPoint {
    usize middle;
    bool insert_left;
    usize insert_idx;
};
constexpr SplitPoint splitpoint(usize edge_idx) {
    if (edge_idx < B - 1) return {B - 2, true, edge_idx};
    if (edge_idx == B - 1) return {B - 1, true, edge_idx};
    if (edge_idx == B) return {B - 1, false, 0};
    return {B, false, edge_idx - (B + 1)};
}

// Splits `self` around the pair at `middle`: `self` keeps the pairs before
// it, a new node of the same kind receives the pairs (and at internal levels
// the edges) after it.
template <class K, class V>
SplitResult<K, V> split(NodeRef<K, V> self, usize middle) {
    const usize old_len = self.len();
    const usize new_len = old_len - middle - 1;
    NodeRef<K, V> right{nullptr, self.height};
    if (self.height == 0)
        right.node = detail::allocate_node<LeafNode<K, V>>();
    else
        right.node = &detail::allocate_node<InternalNode<K, V>>()->data;
    SplitResult<K, V> out{self, K(static_cast<K&&>(self.keys()[middle])), V(static_cast<V&&>(self.vals()[middle])),
                          right};
    self.keys()[middle].~K();
    self.vals()[middle].~V();
    detail::shift_slots(right.keys(), self.keys() + middle + 1, new_len);
    detail::shift_slots(right.vals(), self.vals() + middle + 1, new_len);
    self.node->len = static_cast<u16>(middle);
    right.node->len = static_cast<u16>(new_len);
    if (self.height > 0) {
        detail::shift_slots(right.edges(), self.edges() + middle + 1, new_len + 1);
        right.correct_child_links(0, new_len);
    }
    return out;
}

// Makes a new internal root above `root`, with the old root as its edge 0.
template <class K, class V>
NodeRef<K, V> push_internal_level(NodeRef<K, V> root) {
    InternalNode<K, V>* top = detail::allocate_node<InternalNode<K, V>>();
    top->edges[0] = root.node;
    NodeRef<K, V> grown{&top->data, root.height + 1};
    grown.correct_child_links(0, 0);
    return grown;
}

// Replaces an internal root without pairs by its only child and frees it.
template <class K, class V>
void pop_internal_level(NodeRef<K, V>& self) {
    if (!(self.height > 0)) [[unlikely]]
        panicking::panic("assertion failed: self.height > 0");
    const NodeRef<K, V> top = self;
    self = top.child(0);
    self.node->parent = nullptr;
    top.deallocate();
}

// A pair of an internal node with the children to either side of it, as
// the removal's repairs use them.
template <class K, class V>
struct BalancingContext {
    KVHandle<K, V> parent;
    NodeRef<K, V> left;
    NodeRef<K, V> right;
};

// The repair context of the non-root node `node`: the parent's pair to its
// left if it has a left sibling, else the pair to its right.
// `node_is_left` tells which child `node` is.
template <class K, class V>
BalancingContext<K, V> choose_parent_kv(NodeRef<K, V> node, bool& node_is_left) {
    const EdgeHandle<K, V> up = node.parent_edge();
    if (up.idx > 0) {
        node_is_left = false;
        return {KVHandle<K, V>{up.node, up.idx - 1}, up.node.child(up.idx - 1), node};
    }
    if (up.node.len() > 0) {
        node_is_left = true;
        return {KVHandle<K, V>{up.node, 0}, node, up.node.child(1)};
    }
    panicking::panic("internal error: entered unreachable code: empty internal node");
}

namespace detail {

template <class K, class V>
void check_same_depth(const BalancingContext<K, V>& ctx) {
    if (ctx.left.height != ctx.right.height || ctx.left.height + 1 != ctx.parent.node.height) [[unlikely]]
        panicking::panic("internal error: entered unreachable code: BTreeMap has different depths");
}

}  // namespace detail

// Moves the left child's last pair up into the parent and the parent's pair
// down to the front of the right child; at internal levels the left child's
// last edge becomes the right child's first.
template <class K, class V>
void steal_left(const BalancingContext<K, V>& ctx) {
    detail::check_same_depth(ctx);
    const NodeRef<K, V> left = ctx.left;
    const NodeRef<K, V> right = ctx.right;
    const usize old_right_len = right.len();
    const usize new_len = old_right_len + 1;
    if (!(new_len <= CAPACITY)) [[unlikely]]
        panicking::panic("assertion failed: new_len <= CAPACITY");
    const usize last = left.len() - 1;
    K& parent_key = key_at(ctx.parent);
    V& parent_val = val_at(ctx.parent);

    detail::shift_slots(right.keys() + 1, right.keys(), old_right_len);
    detail::shift_slots(right.vals() + 1, right.vals(), old_right_len);
    detail::move_slot(right.keys(), &parent_key);
    detail::move_slot(right.vals(), &parent_val);
    detail::move_slot(&parent_key, left.keys() + last);
    detail::move_slot(&parent_val, left.vals() + last);
    if (right.height > 0) {
        detail::shift_slots(right.edges() + 1, right.edges(), old_right_len + 1);
        right.edges()[0] = left.edges()[last + 1];
        right.correct_child_links(0, new_len);
    }
    left.node->len = static_cast<u16>(last);
    right.node->len = static_cast<u16>(new_len);
}

// Moves the right child's first pair up into the parent and the parent's
// pair down to the end of the left child; at internal levels the right
// child's first edge becomes the left child's last.
template <class K, class V>
void steal_right(const BalancingContext<K, V>& ctx) {
    detail::check_same_depth(ctx);
    const NodeRef<K, V> left = ctx.left;
    const NodeRef<K, V> right = ctx.right;
    const usize new_len = left.len() + 1;
    if (!(new_len <= CAPACITY)) [[unlikely]]
        panicking::panic("assertion failed: new_len <= CAPACITY");
    const usize old_right_len = right.len();
    K& parent_key = key_at(ctx.parent);
    V& parent_val = val_at(ctx.parent);

    K down_key(static_cast<K&&>(parent_key));
    V down_val(static_cast<V&&>(parent_val));
    parent_key.~K();
    parent_val.~V();
    detail::move_slot(&parent_key, right.keys());
    detail::move_slot(&parent_val, right.vals());
    detail::shift_slots(right.keys(), right.keys() + 1, old_right_len - 1);
    detail::shift_slots(right.vals(), right.vals() + 1, old_right_len - 1);
    if (right.height == 0) {
        push(left, static_cast<K&&>(down_key), static_cast<V&&>(down_val));
    } else {
        const NodeRef<K, V> moved{right.edges()[0], right.height - 1};
        push(left, static_cast<K&&>(down_key), static_cast<V&&>(down_val), moved);
        detail::shift_slots(right.edges(), right.edges() + 1, old_right_len);
        right.correct_child_links(0, old_right_len - 1);
    }
    right.node->len = static_cast<u16>(old_right_len - 1);
}

// Merges the right child into the left: the left child receives the
// parent's pair and every pair (and edge) of the right child; the parent
// loses that pair and its right edge; the right child is freed. Returns the
// parent.
template <class K, class V>
NodeRef<K, V> merge(const BalancingContext<K, V>& ctx) {
    detail::check_same_depth(ctx);
    const NodeRef<K, V> parent = ctx.parent.node;
    const usize parent_idx = ctx.parent.idx;
    const NodeRef<K, V> left = ctx.left;
    const NodeRef<K, V> right = ctx.right;
    const usize left_len = left.len();
    const usize right_len = right.len();
    const usize new_left_len = left_len + 1 + right_len;
    if (!(new_left_len <= CAPACITY)) [[unlikely]]
        panicking::panic("assertion failed: new_left_len <= CAPACITY");
    const usize parent_len = parent.len();

    ::new (static_cast<void*>(left.keys() + left_len))
        K(detail::slot_remove(parent.keys(), parent_len, parent_idx));
    ::new (static_cast<void*>(left.vals() + left_len))
        V(detail::slot_remove(parent.vals(), parent_len, parent_idx));
    detail::shift_slots(left.keys() + left_len + 1, right.keys(), right_len);
    detail::shift_slots(left.vals() + left_len + 1, right.vals(), right_len);

    LeafNode<K, V>** parent_edges = parent.edges();
    detail::shift_slots(parent_edges + parent_idx + 1, parent_edges + parent_idx + 2, parent_len - parent_idx - 1);
    parent.node->len = static_cast<u16>(parent_len - 1);
    if (parent_idx + 1 <= parent_len - 1) parent.correct_child_links(parent_idx + 1, parent_len - 1);

    left.node->len = static_cast<u16>(new_left_len);
    if (left.height > 0) {
        detail::shift_slots(left.edges() + left_len + 1, right.edges(), right_len + 1);
        left.correct_child_links(left_len + 1, new_left_len);
    }
    right.node->len = 0;
    right.deallocate();
    return parent;
}

namespace detail {

template <class K, class V, class SplitRoot>
void insert_into_parent(SplitResult<K, V>& split_below, SplitRoot& split_root) {
    if (split_below.left.is_root()) {
        split_root(split_below);
        return;
    }
    const EdgeHandle<K, V> edge = split_below.left.parent_edge();
    if (edge.node.len() < CAPACITY) {
        insert_fit(edge, static_cast<K&&>(split_below.key), static_cast<V&&>(split_below.val), split_below.right);
        return;
    }
    const SplitPoint at = splitpoint(edge.idx);
    SplitResult<K, V> split_here = split(edge.node, at.middle);
    const EdgeHandle<K, V> target{at.insert_left ? split_here.left : split_here.right, at.insert_idx};
    insert_fit(target, static_cast<K&&>(split_below.key), static_cast<V&&>(split_below.val), split_below.right);
    insert_into_parent(split_here, split_root);
}

}  // namespace detail

// Inserts a pair at the leaf edge `edge`. A full node is split (see
// `splitpoint`) and its middle pair goes up with the new right node into
// the parent, and so on upwards; when the root itself splits,
// `split_root(SplitResult&)` receives the split so that the caller can grow
// the tree by one level. Returns where the new value now lives.
template <class K, class V, class SplitRoot>
V* insert_recursing(EdgeHandle<K, V> edge, K&& key, V&& val, SplitRoot&& split_root) {
    if (edge.node.len() < CAPACITY) {
        insert_fit(edge, static_cast<K&&>(key), static_cast<V&&>(val));
        return edge.node.vals() + edge.idx;
    }
    const SplitPoint at = splitpoint(edge.idx);
    SplitResult<K, V> split_leaf = split(edge.node, at.middle);
    const EdgeHandle<K, V> target{at.insert_left ? split_leaf.left : split_leaf.right, at.insert_idx};
    insert_fit(target, static_cast<K&&>(key), static_cast<V&&>(val));
    detail::insert_into_parent(split_leaf, split_root);
    return target.node.vals() + target.idx;
}

}  // namespace quon::collections::btree
