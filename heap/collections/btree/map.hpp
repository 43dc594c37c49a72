// `BTreeMap<K, V, Compare>`: an ordered map of key-value pairs kept sorted
// by key in a B-tree of fixed-size nodes of up to 11 pairs (see node.hpp).
//
// Three words: the root node (null before the first insertion and after
// `clear`; removing every pair leaves an empty root leaf), the tree's height
// and the number of pairs; the comparison object takes no space when it has
// no state. Lookup scans each node linearly and descends, so it touches
// about log6(n) nodes; insertion and removal allocate or free at most one
// node per level. A node the allocator refuses ends in `handle_alloc_error`.
//
// `Compare` orders a searched key against a stored one, `compare(a, b)`
// giving a three-way result tested with `< 0` and `== 0`. The default uses
// `operator<=>`. Lookup by another type Q than K works wherever
// `compare(q, k)` is valid.
//
// Keys and values must move without throwing. Throwing comparisons and
// destructors leave the map valid:
// - A comparison runs only during the lookup that starts each operation,
//   before anything changes, so an exception from it leaves the map exactly
//   as it was (and the key and value passed to `insert`/`entry` are the
//   caller's to destroy).
// - A key or value is destroyed only once the map is consistent again: the
//   replaced key in `insert`, the removed pair in `remove` and `retain`, the
//   pairs of `clear`, of the destructor and of an owning iterator. `clear`,
//   the destructor and a dropped owning iterator go on destroying the other
//   pairs and freeing every node after one destructor throws, then let the
//   exception out (a second one during that ends the program, as C++ does
//   for any exception thrown while unwinding); `clear` leaves the map
//   empty. The destructor is `noexcept` unless the destructor of K or V may
//   throw. What is handed out in an `Option` (the old or removed value, an
//   owning iterator's `next`) is destroyed by `Option`, whose destructor
//   does not let an exception out.
#pragma once

#include "base/core/traits.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/builders.hpp"
#include "base/option/option.hpp"
#include "heap/collections/btree/navigate.hpp"
#include "heap/collections/btree/node.hpp"
#include "heap/collections/btree/remove.hpp"
#include "heap/collections/btree/search.hpp"

namespace quon::collections {

// A pair as iteration shows it: the key and the value in place.
template <class K, class V>
struct KeyValueRef {
    const K& key;
    V& value;
};

// A pair taken out of a map.
template <class K, class V>
struct KeyValue {
    K key;
    V value;
};

template <class K, class V, class Compare>
class BTreeMap;
template <class K, class V, class Compare>
class Entry;
template <class K, class V, class Compare>
class OccupiedEntry;
template <class K, class V, class Compare>
class VacantEntry;

namespace btree {

// The structural tests inspect the tree through this; the library defines
// it nowhere.
template <class Map>
struct Inspect;

template <class K, class V, class Compare, class Q>
concept ComparesWith = requires(const Compare& compare, const Q& q, const K& k) {
    { compare(q, k) < 0 };
    { compare(q, k) == 0 };
};

// A forward iterator over the pairs in key order. `VRef` is V or const V.
// Within a leaf a step is a pointer increment; the step out of a leaf or an
// internal pair walks the tree (ascending while at the end of a node, or
// descending to the first leaf right of the pair). The end is the null
// position.
template <class K, class V, class VRef>
class Iter {
public:
    using value_type = KeyValueRef<K, VRef>;
    using reference = value_type;
    using difference_type = isize;

    Iter() : node_{nullptr, 0}, key_(nullptr), val_(nullptr), stop_(nullptr) {}
    explicit Iter(KVHandle<K, V> kv) { enter(kv); }

    value_type operator*() const { return {*key_, *val_}; }

    struct Arrow {
        value_type pair;
        const value_type* operator->() const { return &pair; }
    };
    Arrow operator->() const { return Arrow{**this}; }

    Iter& operator++() {
        ++key_;
        ++val_;
        if (key_ == stop_) [[unlikely]]
            step_out();
        return *this;
    }
    Iter operator++(int) {
        Iter before = *this;
        ++*this;
        return before;
    }

    friend bool operator==(const Iter& a, const Iter& b) { return a.key_ == b.key_; }

private:
    // Points at `kv`; in a leaf the fast steps run to the leaf's end, at an
    // internal pair they stop after it.
    void enter(KVHandle<K, V> kv) {
        node_ = kv.node;
        key_ = kv.node.keys() + kv.idx;
        val_ = kv.node.vals() + kv.idx;
        stop_ = kv.node.height == 0 ? kv.node.keys() + kv.node.len() : key_ + 1;
    }

    // The pair just left was the last of its leaf, or an internal pair.
    void step_out() {
        const usize idx = static_cast<usize>(key_ - 1 - node_.keys());
        EdgeHandle<K, V> edge = next_leaf_edge(KVHandle<K, V>{node_, idx});
        while (edge.idx >= edge.node.len()) {
            if (edge.node.is_root()) {
                *this = Iter();
                return;
            }
            edge = edge.node.parent_edge();
        }
        enter(KVHandle<K, V>{edge.node, edge.idx});
        // Leaves lie wherever the allocator put them, so a walk over a large
        // map waits for memory at each one. On entering a leaf the walk
        // starts fetching the leaf after the next one (at a parent's first
        // child the next one too), which arrives while the two before it are
        // visited. (Written out here: as a function of its own, made of
        // prefetches only, the compiler takes it for one without effect.)
        const InternalNode<K, V>* parent = edge.node.node->parent;
        if (edge.node.height == 0 && parent != nullptr) {
            const usize at = edge.node.node->parent_idx;
            for (usize e = at == 0 ? 1 : at + 2; e <= at + 2 && e <= parent->data.len; ++e) {
                const char* leaf = reinterpret_cast<const char*>(parent->edges[e]);
                for (usize offset = 0; offset < sizeof(LeafNode<K, V>) && offset < 256; offset += 64)
                    __builtin_prefetch(leaf + offset);
            }
        }
    }

    NodeRef<K, V> node_;
    const K* key_;  // null at the end
    VRef* val_;
    const K* stop_;
};

// The owning iterator: hands out the pairs in key order, moved out of the
// tree, and frees each node once the walk leaves it. Dropping it part-way
// destroys the pairs not handed out and frees the remaining nodes.
//
// It is also a range: `for (auto& [k, v] : std::move(map).into_iter())`
// sees each pair, which may be moved from, until the next step.
template <class K, class V>
class IntoIter {
    static constexpr bool nothrow_drop = std::is_nothrow_destructible_v<K> && std::is_nothrow_destructible_v<V>;

public:
    IntoIter() : front_{{nullptr, 0}, 0}, length_(0), has_current_(false) {}
    // Takes the tree under `root` (null for none) holding `length` pairs.
    IntoIter(NodeRef<K, V> root, usize length)
        : front_(root.node == nullptr ? EdgeHandle<K, V>{root, 0} : full_range(root).front),
          length_(length),
          has_current_(false) {}
    IntoIter(IntoIter&& other) noexcept : front_(other.front_), length_(other.length_), has_current_(false) {
        if (other.has_current_) set_current(static_cast<KeyValue<K, V>&&>(other.current_));
        other.clear_current();
        other.front_.node.node = nullptr;
        other.length_ = 0;
    }
    IntoIter(const IntoIter&) = delete;
    IntoIter& operator=(const IntoIter&) = delete;
    IntoIter& operator=(IntoIter&&) = delete;

    ~IntoIter() noexcept(nothrow_drop) {
        // Should a destructor throw, the rest is still destroyed and freed
        // while the exception passes.
        struct Continue {
            IntoIter* it;
            ~Continue() {
                if (it != nullptr) it->drop_rest();
            }
        } guard{this};
        drop_rest();
        guard.it = nullptr;
    }

    // The next pair, or None at the end (where the last nodes are freed).
    Option<KeyValue<K, V>> next() {
        if (length_ == 0) {
            finish();
            return None;
        }
        --length_;
        const KVHandle<K, V> kv = next_kv_unchecked_dealloc(front_);
        front_ = next_leaf_edge(kv);
        K& key = key_at(kv);
        V& val = val_at(kv);
        Option<KeyValue<K, V>> out = Some(KeyValue<K, V>{static_cast<K&&>(key), static_cast<V&&>(val)});
        key.~K();
        val.~V();
        return out;
    }

    // The number of pairs not yet handed out.
    usize len() const { return length_; }

    // An input iterator whose sentinel is the `Unit` that `end()` returns.
    class Cursor {
    public:
        using value_type = KeyValue<K, V>;
        using difference_type = isize;

        KeyValue<K, V>& operator*() const { return it_->current_; }
        KeyValue<K, V>* operator->() const { return &it_->current_; }
        Cursor& operator++() {
            it_->advance_current();
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const Cursor& c, Unit) { return c.at_end(); }

    private:
        friend class IntoIter;
        bool at_end() const { return !it_->has_current_; }
        explicit Cursor(IntoIter* it) : it_(it) {}
        IntoIter* it_;
    };
    Cursor begin() {
        advance_current();
        return Cursor(this);
    }
    Unit end() const { return Unit{}; }

private:
    void finish() {
        if (front_.node.node == nullptr) return;
        deallocating_end(front_);
        front_.node.node = nullptr;
    }

    void set_current(KeyValue<K, V>&& pair) {
        ::new (static_cast<void*>(&current_)) KeyValue<K, V>(static_cast<KeyValue<K, V>&&>(pair));
        has_current_ = true;
    }
    // Destroys the pair a range-for saw. It counts as gone first, so that a
    // destructor that throws leaves nothing to destroy twice.
    void clear_current() {
        if (!has_current_) return;
        has_current_ = false;
        current_.~KeyValue();
    }
    // The range-for step: the pair seen is destroyed, the next one taken out.
    void advance_current() {
        clear_current();
        Option<KeyValue<K, V>> next_pair = next();
        if (next_pair.is_some()) set_current(static_cast<KeyValue<K, V>&&>(next_pair.value()));
    }

    void drop_rest() {
        clear_current();
        while (length_ > 0) {
            --length_;
            const KVHandle<K, V> kv = next_kv_unchecked_dealloc(front_);
            front_ = next_leaf_edge(kv);
            drop_pair(key_at(kv), val_at(kv));
        }
        finish();
    }

    static void drop_pair(K& key, V& val) {
        struct DropValue {
            V* val;
            ~DropValue() { val->~V(); }
        } value_guard{&val};
        key.~K();
    }

    EdgeHandle<K, V> front_;  // node null once every node is freed
    usize length_;
    // The pair a range-for sees. Held here rather than in an `Option`, whose
    // destructor may not let a pair's exception out.
    union {
        KeyValue<K, V> current_;
    };
    bool has_current_;
};

}  // namespace btree

template <class K, class V, class Compare = KeyOrder>
class BTreeMap {
    static_assert(btree::detail::moves_without_throwing<K> && btree::detail::moves_without_throwing<V>,
                  "keys and values must move without throwing");
    static constexpr bool nothrow_drop = std::is_nothrow_destructible_v<K> && std::is_nothrow_destructible_v<V>;
    using Node = btree::NodeRef<K, V>;

public:
    using Iter = btree::Iter<K, V, const V>;
    using IterMut = btree::Iter<K, V, V>;
    using IntoIter = btree::IntoIter<K, V>;

    BTreeMap() : root_{nullptr, 0}, length_(0), compare_() {}
    explicit BTreeMap(Compare compare) : root_{nullptr, 0}, length_(0), compare_(static_cast<Compare&&>(compare)) {}
    BTreeMap(BTreeMap&& other) noexcept
        : root_(other.root_), length_(other.length_), compare_(static_cast<Compare&&>(other.compare_)) {
        other.root_ = Node{nullptr, 0};
        other.length_ = 0;
    }
    BTreeMap& operator=(BTreeMap&& other) noexcept(nothrow_drop) {
        if (this != &other) {
            clear();
            root_ = other.root_;
            length_ = other.length_;
            compare_ = static_cast<Compare&&>(other.compare_);
            other.root_ = Node{nullptr, 0};
            other.length_ = 0;
        }
        return *this;
    }
    BTreeMap(const BTreeMap&) = delete;
    BTreeMap& operator=(const BTreeMap&) = delete;

    ~BTreeMap() noexcept(nothrow_drop) { IntoIter doomed(take_tree()); }

    usize len() const { return length_; }
    bool is_empty() const { return length_ == 0; }

    // The value stored under `key`, or null.
    const V* get(const K& key) const { return find(key); }
    template <class Q>
        requires btree::ComparesWith<K, V, Compare, Q>
    const V* get(const Q& key) const {
        return find(key);
    }
    V* get_mut(const K& key) { return find(key); }
    template <class Q>
        requires btree::ComparesWith<K, V, Compare, Q>
    V* get_mut(const Q& key) {
        return find(key);
    }
    bool contains_key(const K& key) const { return find(key) != nullptr; }
    template <class Q>
        requires btree::ComparesWith<K, V, Compare, Q>
    bool contains_key(const Q& key) const {
        return find(key) != nullptr;
    }

    // Stores the pair. When the key was present, its value is replaced and
    // returned, the stored key is kept and `key` is destroyed.
    Option<V> insert(K key, V value) {
        if (root_.node == nullptr) root_ = btree::new_leaf<K, V>();
        const btree::SearchResult<K, V> found = btree::search_tree(root_, key, compare_);
        if (found.found) {
            V& slot = btree::val_at(found.kv());
            Option<V> old = Some(static_cast<V&&>(slot));
            slot.~V();
            ::new (static_cast<void*>(&slot)) V(static_cast<V&&>(value));
            drop(key);
            return old;
        }
        insert_at(found.edge(), static_cast<K&&>(key), static_cast<V&&>(value));
        return None;
    }

    // Takes out the value stored under `key`; the stored key is destroyed.
    Option<V> remove(const K& key) { return remove_value(key); }
    template <class Q>
        requires btree::ComparesWith<K, V, Compare, Q>
    Option<V> remove(const Q& key) {
        return remove_value(key);
    }
    // Takes out the pair stored under `key`.
    Option<KeyValue<K, V>> remove_entry(const K& key) { return remove_pair(key); }
    template <class Q>
        requires btree::ComparesWith<K, V, Compare, Q>
    Option<KeyValue<K, V>> remove_entry(const Q& key) {
        return remove_pair(key);
    }

    // The place of `key` in the map, to be read, changed or filled.
    Entry<K, V, Compare> entry(K key);

    // The pair with the smallest or the largest key.
    Option<KeyValueRef<K, const V>> first_key_value() const {
        if (length_ == 0) return None;
        const btree::KVHandle<K, V> kv = btree::next_kv_unchecked(btree::full_range(root_).front);
        return Some(KeyValueRef<K, const V>{btree::key_at(kv), btree::val_at(kv)});
    }
    Option<KeyValueRef<K, const V>> last_key_value() const {
        if (length_ == 0) return None;
        const btree::KVHandle<K, V> kv = btree::prev_kv_unchecked(btree::full_range(root_).back);
        return Some(KeyValueRef<K, const V>{btree::key_at(kv), btree::val_at(kv)});
    }

    // Destroys every pair and frees every node.
    void clear() { IntoIter doomed(take_tree()); }

    // Keeps the pairs for which `keep(key, value)` returns true and removes
    // the others, visiting each once in key order; `keep` may change the
    // value. Should `keep` throw, the pairs visited before stay decided and
    // the rest stays in the map.
    template <class F>
    void retain(F&& keep) {
        if (length_ == 0) return;
        btree::EdgeHandle<K, V> pos = btree::full_range(root_).front;
        for (usize remaining = length_; remaining > 0; --remaining) {
            const btree::KVHandle<K, V> kv = btree::next_kv_unchecked(pos);
            if (keep(static_cast<const K&>(btree::key_at(kv)), btree::val_at(kv))) {
                pos = btree::next_leaf_edge(kv);
            } else {
                btree::RemovedKV<K, V> removed = remove_kv(kv);
                pos = removed.pos;
            }
        }
    }

    Iter begin() const { return length_ == 0 ? Iter() : Iter(first_kv()); }
    Iter end() const { return Iter(); }
    IterMut begin() { return length_ == 0 ? IterMut() : IterMut(first_kv()); }
    IterMut end() { return IterMut(); }
    Iter iter() const { return begin(); }
    IterMut iter_mut() { return begin(); }

    // Moves the pairs out into an owning iterator; the map is left empty.
    IntoIter into_iter() && { return take_tree(); }

private:
    friend class Entry<K, V, Compare>;
    friend class OccupiedEntry<K, V, Compare>;
    friend class VacantEntry<K, V, Compare>;
    template <class Map>
    friend struct btree::Inspect;

    // Destroys the object now, through a moved-to local, so that a throwing
    // destructor leaves only a moved-from object behind.
    template <class T>
    static void drop(T& doomed) {
        [[maybe_unused]] T dying(static_cast<T&&>(doomed));
    }

    template <class Q>
    Option<V> remove_value(const Q& key) {
        if (root_.node == nullptr) return None;
        const btree::SearchResult<K, V> found = btree::search_tree(root_, key, compare_);
        if (!found.found) return None;
        btree::RemovedKV<K, V> removed = remove_kv(found.kv());
        drop(removed.key);
        return Some(static_cast<V&&>(removed.val));
    }
    template <class Q>
    Option<KeyValue<K, V>> remove_pair(const Q& key) {
        if (root_.node == nullptr) return None;
        const btree::SearchResult<K, V> found = btree::search_tree(root_, key, compare_);
        if (!found.found) return None;
        btree::RemovedKV<K, V> removed = remove_kv(found.kv());
        return Some(KeyValue<K, V>{static_cast<K&&>(removed.key), static_cast<V&&>(removed.val)});
    }

    template <class Q>
    V* find(const Q& key) const {
        if (root_.node == nullptr) return nullptr;
        const btree::SearchResult<K, V> found = btree::search_tree(root_, key, compare_);
        return found.found ? &btree::val_at(found.kv()) : nullptr;
    }

    btree::KVHandle<K, V> first_kv() const { return btree::next_kv_unchecked(btree::full_range(root_).front); }

    // The vacant-entry insertion at the leaf edge a failed lookup gave.
    V* insert_at(btree::EdgeHandle<K, V> edge, K&& key, V&& value) {
        V* placed = btree::insert_recursing(edge, static_cast<K&&>(key), static_cast<V&&>(value),
                                            [this](btree::SplitResult<K, V>& split) {
                                                const Node grown = btree::push_internal_level(root_);
                                                btree::push(grown, static_cast<K&&>(split.key),
                                                            static_cast<V&&>(split.val), split.right);
                                                root_ = grown;
                                            });
        ++length_;
        return placed;
    }

    btree::RemovedKV<K, V> remove_kv(btree::KVHandle<K, V> kv) {
        btree::RemovedKV<K, V> removed = btree::remove_kv_tracking(kv);
        --length_;
        if (removed.emptied_internal_root) btree::pop_internal_level(root_);
        return removed;
    }

    IntoIter take_tree() {
        IntoIter it(root_, length_);
        root_ = Node{nullptr, 0};
        length_ = 0;
        return it;
    }

    Node root_;  // node null: no root yet
    usize length_;
    [[no_unique_address]] Compare compare_;
};

// A pair present in the map.
template <class K, class V, class Compare>
class OccupiedEntry {
public:
    const K& key() const { return btree::key_at(handle_); }
    V& get() const { return btree::val_at(handle_); }
    // The value, for as long as the map lives unchanged.
    V& into_mut() && { return btree::val_at(handle_); }
    // Replaces the value and returns the old one.
    V insert(V value) {
        V& slot = btree::val_at(handle_);
        V old(static_cast<V&&>(slot));
        slot.~V();
        ::new (static_cast<void*>(&slot)) V(static_cast<V&&>(value));
        return old;
    }
    KeyValue<K, V> remove_entry() && {
        btree::RemovedKV<K, V> removed = map_->remove_kv(handle_);
        return KeyValue<K, V>{static_cast<K&&>(removed.key), static_cast<V&&>(removed.val)};
    }
    V remove() && {
        btree::RemovedKV<K, V> removed = map_->remove_kv(handle_);
        BTreeMap<K, V, Compare>::drop(removed.key);
        return static_cast<V&&>(removed.val);
    }

private:
    friend class BTreeMap<K, V, Compare>;
    friend class Entry<K, V, Compare>;
    OccupiedEntry(BTreeMap<K, V, Compare>* map, btree::KVHandle<K, V> handle) : map_(map), handle_(handle) {}

    BTreeMap<K, V, Compare>* map_;
    btree::KVHandle<K, V> handle_;
};

// The place where a missing key would go, holding that key.
template <class K, class V, class Compare>
class VacantEntry {
public:
    const K& key() const { return key_; }
    K into_key() && { return static_cast<K&&>(key_); }
    // Stores the key with `value` and returns the value in place.
    V& insert(V value) && { return *map_->insert_at(handle_, static_cast<K&&>(key_), static_cast<V&&>(value)); }

private:
    friend class BTreeMap<K, V, Compare>;
    friend class Entry<K, V, Compare>;
    VacantEntry(BTreeMap<K, V, Compare>* map, K&& key, btree::EdgeHandle<K, V> handle)
        : map_(map), key_(static_cast<K&&>(key)), handle_(handle) {}

    BTreeMap<K, V, Compare>* map_;
    K key_;
    btree::EdgeHandle<K, V> handle_;
};

// Either kind of entry. Valid until the map next changes by other means.
template <class K, class V, class Compare>
class Entry {
    using Occupied = OccupiedEntry<K, V, Compare>;
    using Vacant = VacantEntry<K, V, Compare>;

public:
    Entry(Entry&& other) noexcept : occupied_(other.occupied_) {
        if (occupied_)
            ::new (static_cast<void*>(&occupied_entry_)) Occupied(other.occupied_entry_);
        else
            ::new (static_cast<void*>(&vacant_entry_)) Vacant(static_cast<Vacant&&>(other.vacant_entry_));
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() {
        if (!occupied_) vacant_entry_.~Vacant();
    }

    bool is_occupied() const { return occupied_; }
    // The entry as one kind; the other kind is a broken contract.
    Occupied into_occupied() && { return occupied_entry_; }
    Vacant into_vacant() && { return static_cast<Vacant&&>(vacant_entry_); }

    const K& key() const { return occupied_ ? occupied_entry_.key() : vacant_entry_.key(); }

    // The stored value, after storing `value` if the key was missing.
    V& or_insert(V value) && {
        if (occupied_) return occupied_entry_.get();
        return static_cast<Vacant&&>(vacant_entry_).insert(static_cast<V&&>(value));
    }
    // As `or_insert`, building the value with `make()` only when needed.
    template <class F>
    V& or_insert_with(F&& make) && {
        if (occupied_) return occupied_entry_.get();
        return static_cast<Vacant&&>(vacant_entry_).insert(make());
    }
    V& or_default() && {
        if (occupied_) return occupied_entry_.get();
        return static_cast<Vacant&&>(vacant_entry_).insert(V());
    }
    // Runs `f(value)` on a present value; returns the entry.
    template <class F>
    Entry and_modify(F&& f) && {
        if (occupied_) f(occupied_entry_.get());
        return static_cast<Entry&&>(*this);
    }

private:
    friend class BTreeMap<K, V, Compare>;
    explicit Entry(Occupied occupied) : occupied_entry_(occupied), occupied_(true) {}
    explicit Entry(Vacant&& vacant) : vacant_entry_(static_cast<Vacant&&>(vacant)), occupied_(false) {}

    union {
        Occupied occupied_entry_;
        Vacant vacant_entry_;
    };
    bool occupied_;
};

template <class K, class V, class Compare>
Entry<K, V, Compare> BTreeMap<K, V, Compare>::entry(K key) {
    if (root_.node == nullptr) root_ = btree::new_leaf<K, V>();
    const btree::SearchResult<K, V> found = btree::search_tree(root_, key, compare_);
    if (found.found) {
        drop(key);
        return Entry<K, V, Compare>(OccupiedEntry<K, V, Compare>(this, found.kv()));
    }
    return Entry<K, V, Compare>(VacantEntry<K, V, Compare>(this, static_cast<K&&>(key), found.edge()));
}

}  // namespace quon::collections

namespace quon::fmt {

// `{k: v, ...}` in key order.
template <class K, class V, class C>
    requires Implements<K, Debug> && Implements<V, Debug>
struct Impl<collections::BTreeMap<K, V, C>, Debug> {
    static Result fmt(const collections::BTreeMap<K, V, C>& map, Formatter& f) {
        return f.debug_map().entries(map).finish();
    }
};

}  // namespace quon::fmt
