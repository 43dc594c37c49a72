// The ordered map: random operation sequences against std::map with a
// structural check after every step, the node layout, splits, steals and
// merges at their boundaries, entries, borrowing and owning iteration,
// throwing comparisons and destructors, the Debug form and the internal
// assertions; and the library's own instance, the environment-change map.
#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/fmt/fmt.hpp"
#include "heap/collections/btree/map.hpp"
#include "hosted/process/env_map.hpp"
#include "support/long_tests.hpp"
#include "support/string_sink.hpp"

namespace quon::collections {

namespace btree {
// The structural checks need the nodes themselves, so this specialization hands out the map's
// root_ as a NodeRef, a node address with its height. The nodes still belong to the map: an insert
// or removal can split, merge or drop them, so a NodeRef must be fetched again after the map
// changes.
template <class K, class V, class C>
struct Inspect<BTreeMap<K, V, C>> {
    static NodeRef<K, V> root(const BTreeMap<K, V, C>& map) { return map.root_; }
};
}  // namespace btree

namespace {

using btree::CAPACITY;
using btree::MIN_LEN;
using btree::NodeRef;
using test::render;

// Deduces the map type, so that callers need not spell out the key, value and order types that
// select the Inspect specialization.
template <class Map>
auto root_of(const Map& map) {
    return btree::Inspect<Map>::root(map);
}

// ---------------------------------------------------------------------------
// Key and value types.

// Three words owning a heap copy of some bytes, like an OS string's buffer:
// a pair that is lost or dropped twice shows as a leak or a double free.
class Bytes24 {
public:
    static inline long live = 0;  // heap blocks held

    // The spare byte is allocated but not written. Where the text ends is told by len_ alone, so
    // there is no terminator to rely on.
    explicit Bytes24(std::string_view text)
        : ptr_(new char[text.size() + 1]), cap_(text.size() + 1), len_(text.size()) {
        std::memcpy(ptr_, text.data(), text.size());
        ++live;
    }
    // The block changes hands without touching `live`. Nulling the source is what keeps the count
    // exact, because the destructor counts down for a non-null pointer only.
    Bytes24(Bytes24&& other) noexcept : ptr_(other.ptr_), cap_(other.cap_), len_(other.len_) {
        other.ptr_ = nullptr;
        other.cap_ = other.len_ = 0;
    }
    // The old buffer goes into `doomed`, which frees it on return, after the new one has been
    // taken over. Assigning an object to itself frees its buffer and leaves it empty, with no
    // double free.
    Bytes24& operator=(Bytes24&& other) noexcept {
        Bytes24 doomed(std::move(*this));
        ptr_ = other.ptr_;
        cap_ = other.cap_;
        len_ = other.len_;
        other.ptr_ = nullptr;
        other.cap_ = other.len_ = 0;
        return *this;
    }
    Bytes24(const Bytes24&) = delete;
    Bytes24& operator=(const Bytes24&) = delete;
    ~Bytes24() {
        if (ptr_ != nullptr) {
            delete[] ptr_;
            --live;
        }
    }

    // A moved-from object has a null pointer and length 0 and reads as empty text, so it can still
    // be compared.
    std::string_view view() const { return {ptr_ == nullptr ? "" : ptr_, len_}; }
    friend std::strong_ordering operator<=>(const Bytes24& a, const Bytes24& b) { return a.view() <=> b.view(); }
    friend bool operator==(const Bytes24& a, const Bytes24& b) { return a.view() == b.view(); }

private:
    char* ptr_;
    usize cap_;
    usize len_;
};

// The offsets asserted below count 24 bytes per key and per value, so a fourth word in the class
// would break them all.
static_assert(sizeof(Bytes24) == 24);
// The fixed layout: parent, parent index, length, 11 keys, 11 values; an
// internal node adds 12 child addresses.
using Leaf24 = btree::LeafNode<Bytes24, Bytes24>;
using Internal24 = btree::InternalNode<Bytes24, Bytes24>;
// 16 bytes of header, 11 * 24 = 264 of keys and 264 of values make 544. Twelve 8-byte child
// addresses add 96, which gives 640.
static_assert(sizeof(Leaf24) == 544);
static_assert(sizeof(Internal24) == 640);
// Parent index and length fit in the 4 bytes after the parent address. The keys need 8-byte
// alignment, so they start at 16 and not at 12.
static_assert(offsetof(Leaf24, parent) == 0 && offsetof(Leaf24, parent_idx) == 8 && offsetof(Leaf24, len) == 10);
static_assert(offsetof(Leaf24, keys) == 16 && offsetof(Leaf24, vals) == 16 + 11 * 24);
// The child addresses begin exactly where a leaf ends, so the leading part of an internal node has
// the layout of a leaf, and code that looks at length and keys need not know the kind.
static_assert(offsetof(Internal24, edges) == 544);
static_assert(sizeof(BTreeMap<u64, u64>) == 3 * sizeof(void*), "root, height, length");

// How the differential run builds its keys and values from numbers and
// reads the values back; both encodings keep the numbers' order.
struct U64Pairs {
    using Key = u64;
    using Value = u64;
    static Key key(u64 n) { return n; }
    static Value value(u64 n) { return n; }
    static u64 number(const Value& v) { return v; }
    static u64 key_number(const Key& k) { return k; }
};

struct BytesPairs {
    using Key = Bytes24;
    using Value = Bytes24;
    // Zero padding to 8 digits makes byte order equal to number order: "9" sorts after "10", but
    // "00000009" sorts before "00000010". A number of more than 8 digits would make 8 - s.size()
    // wrap around, so keys must stay below 100000000.
    static std::string digits(u64 n) {
        std::string s = std::to_string(n);
        return std::string(8 - s.size(), '0') + s;
    }
    static Key key(u64 n) { return Bytes24(digits(n)); }
    // Values are read back as numbers and not ordered, so they go without padding.
    static Value value(u64 n) { return Bytes24(std::to_string(n)); }
    static u64 number(const Value& v) { return std::stoull(std::string(v.view())); }
    static u64 key_number(const Key& k) { return std::stoull(std::string(k.view())); }
};

// ---------------------------------------------------------------------------
// The structural check.

template <class K, class V>
struct TreeShape {
    usize nodes = 0;
    usize height = 0;
};

// Every invariant of the tree, or the first one broken: keys strictly
// increasing in order; CAPACITY pairs at most everywhere and MIN_LEN at
// least below the root; an internal root with at least one pair; each
// child's parent link and index pointing back at the edge that holds it;
// the pair count equal to the map's length. Nodes carry no kind, so a leaf
// reached above height 0 would be read as an internal node: its child links
// lie past its block, which the parent-link check (and the sanitizer)
// catches, so the walk also proves that all leaves sit at one depth.
template <class K, class V>
class TreeChecker {
public:
    // Returns an empty string for a sound tree, else the first fault found. Counters, error and
    // previous key build up in the object, so one checker serves for one check. On the early
    // returns for a null or malformed root, `shape` is left as the caller passed it.
    std::string check(NodeRef<K, V> root, usize length, TreeShape<K, V>* shape = nullptr) {
        // Two empty forms are accepted: no root at all, as after `clear`, and a root leaf of
        // length 0, as after removing the last pair.
        if (root.node == nullptr) return length == 0 ? "" : "no root but length " + std::to_string(length);
        if (root.node->parent != nullptr) return "root has a parent";
        if (root.height > 0 && root.len() == 0) return "internal root without pairs";
        walk(root, true);
        // A walk that stopped early has counted only part of the pairs, so the count is compared
        // only when no other error is set; otherwise it would overwrite the real cause.
        if (error_.empty() && count_ != length)
            error_ = "counted " + std::to_string(count_) + " pairs, length " + std::to_string(length);
        if (shape != nullptr) *shape = {nodes_, root.height};
        return error_;
    }

private:
    // In-order walk: child i, then key i, then child i + 1. The loop runs to i == len because an
    // internal node has one child more than it has keys; in a leaf that last round does nothing.
    void walk(NodeRef<K, V> node, bool is_root) {
        if (!error_.empty()) return;
        ++nodes_;
        const usize len = node.len();
        // Checked before the node's arrays are read, since a corrupt length would lead the loop
        // past 11 keys or 12 children. The root is exempt from the minimum because it has no
        // sibling to borrow from or merge with.
        if (len > CAPACITY || (!is_root && len < MIN_LEN)) {
            error_ = "node of " + std::to_string(len) + " pairs at height " + std::to_string(node.height);
            return;
        }
        for (usize i = 0; i <= len && error_.empty(); ++i) {
            if (node.height > 0) {
                const NodeRef<K, V> child = node.child(i);
                // Tested before descending, so a wrong child link is reported here and not
                // followed any deeper.
                if (child.node->parent != node.as_internal() || child.node->parent_idx != i) {
                    error_ = "child " + std::to_string(i) + " at height " + std::to_string(child.height) +
                             " does not point back at its edge";
                    return;
                }
                walk(child, false);
            }
            if (i < len) {
                const K& key = node.keys()[i];
                // Compares with the key type's own <=>, not with the map's order object. A map
                // whose order differs from <=> would be reported as out of order even when it is
                // sound.
                if (previous_ != nullptr && !((*previous_ <=> key) < 0)) error_ = "keys out of order";
                // Points into the tree, across leaf and internal nodes alike, so a separator is
                // compared with the last key of its left subtree and the next leaf's first key
                // with the separator. It holds as long as the map is not changed during the walk.
                previous_ = &key;
                ++count_;
            }
        }
    }

    const K* previous_ = nullptr;
    usize count_ = 0;
    usize nodes_ = 0;
    std::string error_;
};

// Makes a fresh checker for each call, as the checker's state cannot be reused. An empty result
// means the tree is sound, so tests compare it with "" and a failure prints the fault.
template <class K, class V, class C>
std::string check_tree(const BTreeMap<K, V, C>& map, TreeShape<K, V>* shape = nullptr) {
    return TreeChecker<K, V>().check(root_of(map), map.len(), shape);
}

// The lengths of the nodes at each depth, left to right: {{1}, {6, 5}}.
template <class K, class V, class C>
std::vector<std::vector<usize>> level_lengths(const BTreeMap<K, V, C>& map) {
    // Goes down breadth first, one row of nodes at a time. A map without a root gives no levels at
    // all, while an empty root leaf gives {{0}}.
    std::vector<std::vector<usize>> levels;
    std::vector<NodeRef<K, V>> row{root_of(map)};
    while (!row.empty() && row[0].node != nullptr) {
        std::vector<usize> lengths;
        std::vector<NodeRef<K, V>> next;
        for (const NodeRef<K, V>& n : row) {
            lengths.push_back(n.len());
            if (n.height > 0)
                for (usize i = 0; i <= n.len(); ++i) next.push_back(n.child(i));
        }
        levels.push_back(lengths);
        row = next;
    }
    return levels;
}

// The leaf that loses a pair when `key` is removed: its own, or for a key
// in an internal node the leaf of its in-order predecessor.
template <class K, class V, class C>
NodeRef<K, V> leaf_losing_pair(const BTreeMap<K, V, C>& map, const K& key) {
    // The map must have a root, as its length is read at once. For an absent key the result is
    // merely the leaf where the search ends, so run_phase asks only for keys it knows to be
    // present.
    NodeRef<K, V> node = root_of(map);
    for (;;) {
        usize i = 0;
        while (i < node.len() && (node.keys()[i] <=> key) < 0) ++i;
        const bool here = i < node.len() && node.keys()[i] == key;
        if (node.height == 0) return node;
        if (here) {
            // child(i) holds the keys just below key i, and following the last edge down to height
            // 0 reaches the greatest of them. With a root key 6 over 0..5 and 7..11, removing 6
            // takes 5 out of the left leaf, so that leaf is returned.
            node = node.child(i);
            while (node.height > 0) node = node.child(node.len());
            return node;
        }
        node = node.child(i);
    }
}

// Walks both in step. The end test on `it` stops an iteration that yields more pairs than the
// reference, and the final count catches one that yields fewer, even though the lengths agreed at
// the start.
template <class Map, class Ref>
::testing::AssertionResult same_contents(const Map& map, const Ref& ref) {
    if (map.len() != ref.size()) return ::testing::AssertionFailure() << "length " << map.len() << " vs " << ref.size();
    auto it = ref.begin();
    usize seen = 0;
    for (const auto& [k, v] : map) {
        if (it == ref.end() || k != it->first || v != it->second)
            return ::testing::AssertionFailure() << "pair " << seen << " differs";
        ++it;
        ++seen;
    }
    if (seen != ref.size()) return ::testing::AssertionFailure() << "iterated " << seen;
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Differential runs.

struct Coverage {
    // Filled in by run_phase from the change in node count and height over a step, not by the map
    // itself. A step adds at most one to a counter, however many nodes it splits or merges.
    usize splits = 0, root_growths = 0, steals = 0, merges = 0, root_shrinks = 0;
};

// One phase of random operations over keys [0, range): a growing half that
// mostly inserts, then a shrinking half that mostly removes down to empty,
// so the tree climbs and falls through every height it reaches.
template <class Traits>
void run_phase(u64 seed, u64 range, usize steps, Coverage& seen) {
    using Key = typename Traits::Key;
    BTreeMap<Key, typename Traits::Value> map;
    std::map<u64, u64> ref;
    std::mt19937_64 rng(seed);
    // Every step runs the full structural check through this lambda. It uses EXPECT, because
    // ASSERT cannot return from a lambda with a result; the HasFailure test in the loop condition
    // then ends the phase.
    auto shape_of = [&] {
        TreeShape<Key, typename Traits::Value> shape;
        const std::string error = check_tree(map, &shape);
        EXPECT_EQ(error, "");
        return shape;
    };
    auto before = shape_of();
    for (usize step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
        const bool growing = step < steps / 2;
        const u64 n = rng() % range;
        const unsigned op = static_cast<unsigned>(rng() % 100);
        // Of 100 draws, the growing half gives 60 to insert and 30 to removal, the shrinking half
        // 25 and 65. In both, 5 are lookups and 5 go through or_insert.
        const unsigned insert_share = growing ? 60 : 25;
        bool expect_steal = false;
        if (op < insert_share) {
            // The map is asked first and the reference updated last, so the returned old value can
            // still be compared with what the reference held.
            Option<typename Traits::Value> old = map.insert(Traits::key(n), Traits::value(step));
            auto it = ref.find(n);
            ASSERT_EQ(old.is_some(), it != ref.end()) << step;
            if (old.is_some()) {
                ASSERT_EQ(Traits::number(old.value()), it->second);
            }
            ref[n] = step;
        } else if (op < 90) {
            const Key key = Traits::key(n);
            if (ref.count(n) != 0) {
                // Must be worked out before the removal, because the repair may merge the leaf
                // away. A non-root leaf at MIN_LEN drops below the minimum and needs a steal or a
                // merge; one with more pairs needs neither.
                const NodeRef<Key, typename Traits::Value> leaf = leaf_losing_pair(map, key);
                expect_steal = leaf.len() == MIN_LEN && !leaf.is_root();
            }
            if (op < 85) {
                Option<typename Traits::Value> removed = map.remove(key);
                ASSERT_EQ(removed.is_some(), ref.count(n) != 0) << step;
                if (removed.is_some()) {
                    ASSERT_EQ(Traits::number(removed.value()), ref[n]);
                }
            } else {
                // Removal by the second route: the entry takes a key of its own and remove_entry
                // hands the stored pair back, so the stored key can be checked as well as the
                // value.
                Entry<Key, typename Traits::Value, KeyOrder> e = map.entry(Traits::key(n));
                ASSERT_EQ(e.is_occupied(), ref.count(n) != 0);
                if (e.is_occupied()) {
                    KeyValue<Key, typename Traits::Value> pair = std::move(e).into_occupied().remove_entry();
                    ASSERT_EQ(Traits::key_number(pair.key), n);
                    ASSERT_EQ(Traits::number(pair.value), ref[n]);
                }
            }
            ref.erase(n);
        } else if (op < 95) {
            const auto* got = map.get(Traits::key(n));
            auto it = ref.find(n);
            ASSERT_EQ(got != nullptr, it != ref.end());
            if (got != nullptr) {
                ASSERT_EQ(Traits::number(*got), it->second);
            }
            ASSERT_EQ(map.contains_key(Traits::key(n)), it != ref.end());
        } else {
            // Entry: fill a missing key, or change a present value in place.
            auto& v = map.entry(Traits::key(n)).or_insert(Traits::value(step));
            auto it = ref.find(n);
            if (it == ref.end()) {
                ASSERT_EQ(Traits::number(v), step);
                ref[n] = step;
            } else {
                ASSERT_EQ(Traits::number(v), it->second);
                // Writes through the reference the entry returned. step + 1 differs from the value
                // offered in this step, and the later comparisons with `ref` show whether the
                // write reached the tree.
                v = Traits::value(step + 1);
                it->second = step + 1;
            }
        }
        ASSERT_EQ(map.len(), ref.size());
        const auto after = shape_of();
        if (after.nodes > before.nodes) ++seen.splits;
        if (after.height > before.height) ++seen.root_growths;
        if (after.nodes < before.nodes) ++seen.merges;
        if (after.height < before.height) ++seen.root_shrinks;
        // A merge lowers the node count and a steal leaves it alone, so an expected repair with an
        // unchanged count must have been a steal.
        if (expect_steal && after.nodes == before.nodes) ++seen.steals;
        before = after;
        // Comparing all pairs costs a walk and a copy, so it is done every 16th step; the steps
        // between rely on the length, the structural check and the value the operation returned.
        if (step % 16 == 0) {
            std::map<u64, u64> numbers;
            for (const auto& [k, v] : map) numbers[Traits::key_number(k)] = Traits::number(v);
            ASSERT_EQ(numbers, ref) << step;
        }
    }
    // Empty the rest, checking each removal.
    while (!ref.empty() && !::testing::Test::HasFailure()) {
        // Taking the smallest key each time drains the tree from its left edge, where an underfull
        // node has no left sibling and must be repaired from the right.
        const u64 n = ref.begin()->first;
        ASSERT_TRUE(map.remove(Traits::key(n)).is_some());
        ref.erase(ref.begin());
        ASSERT_EQ(check_tree(map), "");
    }
    EXPECT_TRUE(map.is_empty());
}

template <class Traits>
Coverage run_differential(u64 seed, std::initializer_list<u64> ranges, usize steps_per_key) {
    Coverage seen;
    // XOR with the range gives each phase its own random sequence from one seed. The number of
    // steps grows with the range: 40 keys at 10 steps per key make 400 steps, 200 growing and 200
    // shrinking.
    for (u64 range : ranges) run_phase<Traits>(seed ^ range, range, static_cast<usize>(range) * steps_per_key, seen);
    return seen;
}

// Guards the tests themselves: if new seeds or ranges no longer cause a split, steal, merge or
// change of height, the run fails instead of passing without having tried it.
void expect_full_coverage(const Coverage& seen) {
    EXPECT_GT(seen.splits, 0u);
    EXPECT_GT(seen.root_growths, 0u);
    EXPECT_GT(seen.steals, 0u);
    EXPECT_GT(seen.merges, 0u);
    EXPECT_GT(seen.root_shrinks, 0u);
}

TEST(BTreeMapDifferential, U64KeysOverSmallRanges) {
    // The smallest range has 12 keys, one more than a leaf can hold, so even there the tree can
    // just split and fall back to one leaf.
    expect_full_coverage(test::long_tests() ? run_differential<U64Pairs>(1, {12, 40, 150, 700, 2500, 10000}, 100)
                                            : run_differential<U64Pairs>(1, {12, 40, 150, 600}, 10));
}

TEST(BTreeMapDifferential, OwningKeysAndValues) {
    // The count is static and shared by all tests, so it is compared with its value on entry and
    // not with zero. By the second reading, the maps in run_phase are gone.
    const long live = Bytes24::live;
    expect_full_coverage(run_differential<BytesPairs>(2, {20, 90, 400}, static_cast<usize>(test::cases(8, 100))));
    EXPECT_EQ(Bytes24::live, live);
}

TEST(BTreeMapDifferential, LargeRandomMap) {
    // Deeper trees: 2 * 10^4 random keys (10^6 under QUON_LONG_TESTS)
    // inserted, looked up and removed in random order, checked at a few points.
    const u64 n = test::cases(20000, 1000000);
    std::mt19937_64 rng(3);
    BTreeMap<u64, u64> map;
    std::map<u64, u64> ref;
    for (u64 i = 0; i < n; ++i) {
        const u64 k = rng();
        ASSERT_EQ(map.insert(k, i).is_some(), !ref.emplace(k, i).second);
    }
    // A check walks the whole tree, so running it after every operation would make the cost
    // quadratic in n. It is done after filling, halfway through removal and at the end.
    ASSERT_EQ(check_tree(map), "");
    ASSERT_TRUE(same_contents(map, ref));
    std::vector<u64> keys;
    for (const auto& [k, v] : ref) keys.push_back(k);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (usize i = 0; i < keys.size(); ++i) {
        ASSERT_TRUE(map.contains_key(keys[i]));
        // Probes the neighbouring key, which differs in the lowest bit. `ref` is not reduced in
        // this loop, so the assertion fails if the map claims a key that was never inserted.
        ASSERT_FALSE(map.contains_key(keys[i] ^ 1) && ref.count(keys[i] ^ 1) == 0);
        ASSERT_EQ(map.remove(keys[i]).unwrap(), ref[keys[i]]);
        if (i == keys.size() / 2) {
            ASSERT_EQ(check_tree(map), "");
        }
    }
    EXPECT_TRUE(map.is_empty());
    ASSERT_EQ(check_tree(map), "");
}

// `retain` removes while it walks, continuing from the position the
// removal tracked through steals and merges.
TEST(BTreeMapDifferential, RetainContinuesFromTheTrackedPosition) {
    std::mt19937_64 rng(4);
    for (u64 n : {0u, 1u, 11u, 12u, 60u, 500u, 3000u}) {
        for (unsigned modulus : {1u, 2u, 3u, 7u}) {
            BTreeMap<u64, u64> map;
            std::map<u64, u64> ref;
            for (u64 i = 0; i < n; ++i) {
                // The + 1 keeps the divisor from being zero when n is 0. Drawing from about twice
                // n also gives repeated keys, so the map may end up with fewer than n pairs.
                const u64 k = rng() % (n * 2 + 1);
                (void)map.insert(k, i);
                ref[k] = i;
            }
            usize visits = 0;
            // The predicate keeps a pair by returning true, and its change to the value must
            // survive in the kept pairs. Modulus 1 removes everything, as every remainder is 0.
            // The visit count shows that no pair is skipped or seen twice after a repair.
            map.retain([&](const u64& k, u64& v) {
                ++visits;
                v += 1;
                return (k + v) % modulus != 0;
            });
            EXPECT_EQ(visits, ref.size());
            // Repeats the rule on the reference in the same order: first add 1, then decide from
            // the changed value.
            for (auto it = ref.begin(); it != ref.end();) {
                ++it->second;
                it = (it->first + it->second) % modulus == 0 ? ref.erase(it) : std::next(it);
            }
            ASSERT_EQ(check_tree(map), "") << n << " " << modulus;
            ASSERT_TRUE(same_contents(map, ref)) << n << " " << modulus;
        }
    }
}

// ---------------------------------------------------------------------------
// Boundaries of splitting and of the repairs after removal.

BTreeMap<u64, u64> map_of(std::initializer_list<u64> keys) {
    BTreeMap<u64, u64> map;
    for (u64 k : keys) (void)map.insert(k, k * 10);
    return map;
}

// Copies the keys, so the result outlives changes to the map. The map must have a root.
std::vector<u64> root_keys(const BTreeMap<u64, u64>& map) {
    const NodeRef<u64, u64> root = root_of(map);
    return std::vector<u64>(root.keys(), root.keys() + root.len());
}

TEST(BTreeMapShape, TwelfthKeySplitsTheLeafWhereSplitpointSays) {
    // 11 keys 10, 20, ..., 110 fill one leaf; the 12th, 10e + 5, lands at
    // edge e. The halves hold 5 and 6 pairs, in the order splitpoint gives.
    struct Case {
        u64 edge;
        std::vector<usize> leaves;
        u64 separator;
    };
    // The separator is chosen so that the half receiving the new pair is the one with 5. Edge 4:
    // 50 moves up, the left half is 10..40 plus 45, and 60..110 stay right, giving 5 and 6. Edge
    // 7: 70 moves up, 10..60 stay left, and 80..110 plus 75 give 5 on the right.
    const Case cases[] = {
        {0, {5, 6}, 50}, {3, {5, 6}, 50}, {4, {5, 6}, 50},  {5, {6, 5}, 60},
        {6, {5, 6}, 60}, {7, {6, 5}, 70}, {10, {6, 5}, 70}, {11, {6, 5}, 70},
    };
    for (const Case& c : cases) {
        BTreeMap<u64, u64> map;
        for (u64 k = 10; k <= 110; k += 10) (void)map.insert(k, k);
        ASSERT_EQ(level_lengths(map), (std::vector<std::vector<usize>>{{11}}));
        (void)map.insert(c.edge * 10 + 5, 0);
        EXPECT_EQ(level_lengths(map), (std::vector<std::vector<usize>>{{1}, c.leaves})) << "edge " << c.edge;
        EXPECT_EQ(root_keys(map), std::vector<u64>{c.separator}) << "edge " << c.edge;
        EXPECT_EQ(check_tree(map), "");
    }
}

// Keys equal by `id`, told apart by `tag`.
struct Tagged {
    int id;
    int tag;
    friend std::strong_ordering operator<=>(const Tagged& a, const Tagged& b) { return a.id <=> b.id; }
};

// An insert over an equal key swaps the value alone. All stored keys must still carry tag 1, which
// shows that the key passed with tag 2 did not take the place of the old one.
TEST(BTreeMapShape, ReplacingKeepsTheStoredKeyAndTheLength) {
    BTreeMap<Tagged, std::string> map;
    for (int i = 0; i < 30; ++i) (void)map.insert(Tagged{i, 1}, "first");
    Option<std::string> old = map.insert(Tagged{17, 2}, "second");
    ASSERT_TRUE(old.is_some());
    EXPECT_EQ(old.value(), "first");
    EXPECT_EQ(map.len(), 30u);
    for (const auto& [k, v] : map) {
        EXPECT_EQ(k.tag, 1);
        EXPECT_EQ(v, k.id == 17 ? "second" : "first");
    }
    EXPECT_EQ(check_tree(map), "");
}

// A root with the separator 106 over two leaves of `left` and `right`
// pairs (5 to 11 each): keys 106 - left ... 105 and 107 ... 106 + right.
BTreeMap<u64, u64> two_leaves(usize left, usize right) {
    BTreeMap<u64, u64> map;
    // The 12th key, 111, lands at edge 11 of a full leaf, so 106 moves up and leaves 6 and 5
    // pairs.
    for (u64 k = 100; k <= 111; ++k) (void)map.insert(k, k);  // 100..105 | 106 | 107..111
    // Going from 6 to 5 pairs stays at MIN_LEN, so no repair disturbs the shape.
    if (left == 5) (void)map.remove(u64{100});
    // Extends the left leaf downwards: for left == 7 it adds 99, making 99..105. The next loop
    // extends the right one upwards from 112. Sizes above 11 would split a leaf, and sizes below 5
    // are not produced, so callers must keep to 5 to 11.
    for (u64 i = 6; i < left; ++i) (void)map.insert(100 - (i - 5), 0);
    for (u64 i = 5; i < right; ++i) (void)map.insert(107 + i, 0);
    return map;
}

TEST(BTreeMapShape, UnderfullLeafStealsFromSevenAndMergesWithFiveOrSix) {
    // A leaf falls to 4 pairs. With its sibling and the separator that makes
    // sibling + 5 pairs: more than CAPACITY (a sibling of 7 or more) steals
    // one pair through the parent; CAPACITY or fewer (a sibling of 5 or 6)
    // merges, which here empties the root and lowers the tree to one leaf.
    // A leaf with a left sibling uses it; the leftmost uses its right one.
    struct Case {
        usize left, right;
        bool remove_from_left;
        std::vector<std::vector<usize>> after;
        u64 separator;  // of the root after a steal
    };
    // Trace of 7 and 5: removing 111 leaves 4 on the right, and 7 + 1 + 4 = 12 does not fit in one
    // node. So 106 moves down to the right leaf and 105 up to the root, giving 6 and 5. With 6 and
    // 5 the sum is 11, which fits, and one leaf remains.
    const Case cases[] = {
        {5, 5, false, {{10}}, 0},          {6, 5, false, {{11}}, 0},         {7, 5, false, {{1}, {6, 5}}, 105},
        {11, 5, false, {{1}, {10, 5}}, 105}, {5, 6, true, {{11}}, 0},          {5, 7, true, {{1}, {5, 6}}, 107},
        {5, 11, true, {{1}, {5, 10}}, 107},
    };
    for (const Case& c : cases) {
        BTreeMap<u64, u64> map = two_leaves(c.left, c.right);
        ASSERT_EQ(level_lengths(map), (std::vector<std::vector<usize>>{{1}, {c.left, c.right}}))
            << c.left << "/" << c.right;
        ASSERT_EQ(root_keys(map), std::vector<u64>{106});
        std::map<u64, u64> ref;
        for (const auto& [k, v] : map) ref[k] = v;
        // Picks the outermost key of the shrinking leaf, 106 - left or 106 + right, so the keys
        // next to the separator are untouched and any change of separator comes from the steal.
        const u64 victim = c.remove_from_left ? 106 - c.left : 106 + c.right;
        ASSERT_TRUE(map.remove(victim).is_some());
        ref.erase(victim);
        EXPECT_EQ(level_lengths(map), c.after) << c.left << "/" << c.right;
        // Zero marks the merging cases, where no separator is left to compare.
        if (c.separator != 0) {
            EXPECT_EQ(root_keys(map), std::vector<u64>{c.separator});
        }
        EXPECT_EQ(check_tree(map), "");
        EXPECT_TRUE(same_contents(map, ref));
    }
}

TEST(BTreeMapShape, InternalKeyIsReplacedByItsPredecessor) {
    BTreeMap<u64, u64> map;
    for (u64 k = 0; k <= 11; ++k) (void)map.insert(k, k);  // 0..5 | 6 | 7..11
    // Brings the right leaf to 7 pairs. Removing 6 then takes 5 from the left leaf, which falls
    // from 6 to 5 and needs no repair, so the right leaf must still have 7.
    for (u64 k = 12; k <= 13; ++k) (void)map.insert(k, k);
    ASSERT_EQ(root_keys(map), std::vector<u64>{6});
    ASSERT_EQ(map.remove(u64{6}).unwrap(), 6u);
    EXPECT_EQ(root_keys(map), std::vector<u64>{5});
    EXPECT_EQ(level_lengths(map), (std::vector<std::vector<usize>>{{1}, {5, 7}}));
    // Deeper: a root key's predecessor comes from the rightmost leaf of
    // its left subtree, two levels down.
    BTreeMap<u64, u64> deep;
    // A tree of height 1 holds at most 11 + 12 * 11 = 143 pairs, so 400 keys force at least height
    // 2.
    for (u64 k = 0; k < 400; ++k) (void)deep.insert(k, k);
    ASSERT_GE(root_of(deep).height, 2u);
    const u64 top = root_keys(deep)[0];
    ASSERT_EQ(deep.remove(top).unwrap(), top);
    EXPECT_EQ(check_tree(deep), "");
    EXPECT_FALSE(deep.contains_key(top));
    EXPECT_TRUE(deep.contains_key(top - 1));
    EXPECT_EQ(deep.len(), 399u);
}

TEST(BTreeMapShape, RootShrinksLevelByLevelToAnEmptyLeaf) {
    BTreeMap<u64, u64> map;
    // Height 2 holds at most 12 * 12 * 12 - 1 = 1727 pairs, so 2000 keys need height 3 or more
    // whatever way the nodes split.
    for (u64 k = 0; k < 2000; ++k) (void)map.insert(k, k);
    usize height = root_of(map).height;
    ASSERT_GE(height, 3u);
    for (u64 k = 0; k < 2000; ++k) {
        (void)map.remove(k);
        const usize now = root_of(map).height;
        // One removal may empty the root once, so the height stays or drops by one. A larger drop,
        // or a rise, means that a repair went wrong.
        ASSERT_TRUE(now == height || now + 1 == height) << k;
        height = now;
    }
    EXPECT_EQ(height, 0u);
    // The root leaf stays allocated and is reused.
    EXPECT_NE(root_of(map).node, nullptr);
    EXPECT_TRUE(map.is_empty());
    EXPECT_TRUE(map.insert(1, 1).is_none());
    EXPECT_EQ(check_tree(map), "");
}

// ---------------------------------------------------------------------------
// The caller's interface.

TEST(BTreeMapInterface, LookupFirstLastAndMutation) {
    BTreeMap<u64, u64> map;
    EXPECT_EQ(map.get(3), nullptr);
    EXPECT_TRUE(map.remove(3).is_none());
    EXPECT_TRUE(map.first_key_value().is_none());
    EXPECT_TRUE(map.last_key_value().is_none());
    EXPECT_EQ(map.begin(), map.end());
    for (u64 k = 0; k < 100; k += 2) (void)map.insert(k, k + 1);
    EXPECT_EQ(*map.get(40), 41u);
    EXPECT_EQ(map.get(41), nullptr);
    *map.get_mut(40) = 7;
    EXPECT_EQ(*map.get(40), 7u);
    EXPECT_EQ(map.first_key_value().value().key, 0u);
    EXPECT_EQ(map.last_key_value().value().key, 98u);
    EXPECT_EQ(map.last_key_value().value().value, 99u);
    // `auto` without & still changes the map, because the pair consists of references; the loop
    // below confirms it by reading back k * 3.
    for (auto [k, v] : map) v = k * 3;
    u64 expected = 0;
    const BTreeMap<u64, u64>& view = map;
    for (auto it = view.iter(); it != view.end(); ++it) {
        EXPECT_EQ(it->key, expected);
        EXPECT_EQ(it->value, expected * 3);
        expected += 2;
    }
    map.clear();
    EXPECT_TRUE(map.is_empty());
    // `clear` gives the root up, unlike removing pair by pair, which keeps an empty root leaf. The
    // insert that follows shows that the map can start again from nothing.
    EXPECT_EQ(root_of(map).node, nullptr);
    (void)map.insert(5, 5);
    EXPECT_EQ(map.len(), 1u);
}

TEST(BTreeMapInterface, LookupByAnotherKeyType) {
    // Both operands are string_view, so anything that converts to one can be looked up without
    // building a std::string key.
    struct BytewiseOrder {
        std::strong_ordering operator()(std::string_view a, std::string_view b) const { return a <=> b; }
    };
    BTreeMap<std::string, int, BytewiseOrder> map;
    (void)map.insert("b", 2);
    (void)map.insert("a", 1);
    EXPECT_EQ(*map.get(std::string_view("a")), 1);
    EXPECT_TRUE(map.contains_key("b"));
    EXPECT_EQ(map.remove(std::string_view("b")).unwrap(), 2);
    EXPECT_EQ(map.len(), 1u);
}

TEST(BTreeMapInterface, Entries) {
    BTreeMap<std::string, int> map;
    // or_insert returns a reference to the stored value, so the addition lands in the map: 1 + 10
    // = 11. On the next call the key is present and the offered 5 is ignored.
    map.entry("a").or_insert(1) += 10;
    EXPECT_EQ(*map.get("a"), 11);
    EXPECT_EQ(map.entry("a").or_insert(5), 11);
    int made = 0;
    // The callback runs only for a vacant entry. The second call finds "b" and must not run it, so
    // `made` stays at 1.
    map.entry("b").or_insert_with([&] { return ++made; });
    map.entry("b").or_insert_with([&] { return ++made; });
    EXPECT_EQ(made, 1);
    EXPECT_EQ(map.entry("c").or_default(), 0);
    // and_modify acts on a present value and passes the entry on. "c" exists and becomes 9, so 4
    // is not used; "d" is missing, so the callback is skipped and 4 is inserted.
    map.entry("c").and_modify([](int& v) { v = 9; }).or_insert(4);
    map.entry("d").and_modify([](int& v) { v = 9; }).or_insert(4);
    EXPECT_EQ(*map.get("c"), 9);
    EXPECT_EQ(*map.get("d"), 4);
    {
        // Asking for an entry inserts nothing by itself. The vacant entry owns the key and can
        // give it back, and the map must not contain it afterwards.
        Entry<std::string, int, KeyOrder> e = map.entry("zz");
        EXPECT_FALSE(e.is_occupied());
        EXPECT_EQ(e.key(), "zz");
        EXPECT_EQ(std::move(e).into_vacant().into_key(), "zz");
    }
    EXPECT_FALSE(map.contains_key("zz"));
    {
        OccupiedEntry<std::string, int, KeyOrder> e = map.entry("a").into_occupied();
        EXPECT_EQ(e.key(), "a");
        EXPECT_EQ(e.insert(12), 11);
        EXPECT_EQ(e.get(), 12);
        EXPECT_EQ(std::move(e).remove(), 12);
    }
    EXPECT_FALSE(map.contains_key("a"));
    EXPECT_EQ(map.len(), 3u);
    // Filling vacant entries across many splits: each returned reference is
    // the value where it finally lives.
    BTreeMap<u64, u64> big;
    // 7919 has no factor in common with 1000, so k * 7919 % 1000 meets each key from 0 to 999
    // once, in scattered order. Every entry is therefore vacant, and many insertions fall into
    // full leaves.
    for (u64 k = 0; k < 1000; ++k) {
        u64& v = big.entry(k * 7919 % 1000).or_insert(0);
        v = k;
        ASSERT_EQ(*big.get(k * 7919 % 1000), k);
    }
    EXPECT_EQ(check_tree(big), "");
}

TEST(BTreeMapInterface, DebugForm) {
    BTreeMap<u64, u64> map;
    EXPECT_EQ(render<"{:?}">(map), "{}");
    (void)map.insert(3, 30);
    (void)map.insert(1, 10);
    EXPECT_EQ(render<"{:?}">(map), "{1: 10, 3: 30}");
    EXPECT_EQ(render<"{:#?}">(map), "{\n    1: 10,\n    3: 30,\n}");
}

TEST(BTreeMapInterface, MovedMapOwnsTheTree) {
    BTreeMap<u64, u64> a = map_of({1, 2, 3});
    BTreeMap<u64, u64> b(std::move(a));
    EXPECT_TRUE(a.is_empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(b.len(), 3u);
    // A moved-from map can be assigned and used again. Moving it into `b` then replaces the
    // three-key tree that `b` held.
    a = map_of({9});
    b = std::move(a);
    EXPECT_EQ(b.len(), 1u);
    EXPECT_EQ(*b.get(9), 90u);
}

// ---------------------------------------------------------------------------
// Owning iteration.

TEST(BTreeMapIntoIter, DroppedAtEveryStageFreesEverything) {
    const long live = Bytes24::live;
    for (usize n : {0u, 1u, 11u, 12u, 67u, 400u}) {
        // Covers dropping the iterator untouched, after one pair, halfway, with one pair left, at
        // the end, and after one call past the end.
        for (usize taken : {usize{0}, usize{1}, n / 2, n == 0 ? 0 : n - 1, n, n + 1}) {
            BTreeMap<Bytes24, Bytes24> map;
            // 37 divides none of the n + 1 used (1, 2, 12, 13, 68, 401), so the keys are distinct
            // and arrive out of order.
            for (usize i = 0; i < n; ++i) (void)map.insert(BytesPairs::key(i * 37 % (n + 1)), BytesPairs::value(i));
            const usize len = map.len();
            BTreeMap<Bytes24, Bytes24>::IntoIter it = std::move(map).into_iter();
            EXPECT_TRUE(map.is_empty());
            // Starts empty, which is less than any 8-digit key, so the first comparison needs no
            // special case.
            std::string previous;
            for (usize t = 0; t < taken; ++t) {
                Option<KeyValue<Bytes24, Bytes24>> pair = it.next();
                ASSERT_EQ(pair.is_some(), t < len);
                if (pair.is_none()) break;
                const std::string key(pair.value().key.view());
                EXPECT_LT(previous, key);
                previous = key;
            }
            EXPECT_EQ(it.len(), taken >= len ? 0 : len - taken);
        }
        // Map and iterator have gone out of scope for every value of `taken`, so the pairs handed
        // out and those left behind must all have been freed by now.
        EXPECT_EQ(Bytes24::live, live) << n;
    }
    // After the end, `next` keeps answering None.
    BTreeMap<u64, u64>::IntoIter it = map_of({1, 2}).into_iter();
    EXPECT_TRUE(it.next().is_some());
    EXPECT_TRUE(it.next().is_some());
    EXPECT_TRUE(it.next().is_none());
    EXPECT_TRUE(it.next().is_none());
}

TEST(BTreeMapIntoIter, RangeForMovesThePairsOut) {
    const long live = Bytes24::live;
    BTreeMap<Bytes24, Bytes24> map;
    // Inserted in descending order, so the ascending keys checked below come from the tree and not
    // from the order of insertion.
    for (u64 i = 0; i < 200; ++i) (void)map.insert(BytesPairs::key(199 - i), BytesPairs::value(i));
    std::vector<Bytes24> keys;
    for (auto& [k, v] : std::move(map).into_iter()) {
        // Only the key is moved out. The value stays in the iterator's current pair and is freed
        // with it.
        keys.push_back(std::move(k));
        if (keys.size() == 150) break;  // the rest is dropped with the iterator
    }
    ASSERT_EQ(keys.size(), 150u);
    for (u64 i = 0; i < 150; ++i) EXPECT_EQ(keys[i].view(), BytesPairs::digits(i));
    // The moved-out keys still own their blocks, so they have to go before the live count is
    // compared.
    keys.clear();
    EXPECT_EQ(Bytes24::live, live);
}

// ---------------------------------------------------------------------------
// Throwing comparisons and destructors.

struct Aborted {};

// Throws once the shared budget of comparisons runs out.
struct BudgetedOrder {
    long* budget;
    std::strong_ordering operator()(const Bytes24& a, const Bytes24& b) const {
        if ((*budget)-- == 0) throw Aborted{};
        return a <=> b;
    }
};

TEST(BTreeMapExceptions, ThrowingComparisonLeavesTheMapAsItWas) {
    const long live = Bytes24::live;
    long budget = -1;  // unlimited while negative
    {
        BTreeMap<Bytes24, Bytes24, BudgetedOrder> map{BudgetedOrder{&budget}};
        std::map<u64, u64> ref;
        std::mt19937_64 rng(5);
        usize aborted = 0;
        for (usize step = 0; step < test::cases(3000, 50000); ++step) {
            const u64 n = rng() % 300;
            const unsigned op = static_cast<unsigned>(rng() % 4);
            // With 0 to 23 comparisons allowed, some operations are cut off at the first
            // comparison, some partway down the tree, and others finish.
            budget = static_cast<long>(rng() % 24);
            try {
                switch (op) {
                    case 0:
                        (void)map.insert(BytesPairs::key(n), BytesPairs::value(step));
                        // Reached only when the map's call returned. After a throw, the reference
                        // keeps its old state, and the checks below then demand the same of the
                        // map.
                        ref[n] = step;
                        break;
                    case 1:
                        (void)map.remove(BytesPairs::key(n));
                        ref.erase(n);
                        break;
                    case 2:
                        map.entry(BytesPairs::key(n)).or_insert(BytesPairs::value(step));
                        // emplace leaves a present value alone, just as or_insert does, so the two
                        // sides agree for both vacant and occupied keys.
                        ref.emplace(n, step);
                        break;
                    default:
                        ASSERT_EQ(map.contains_key(BytesPairs::key(n)), ref.count(n) != 0);
                }
            } catch (const Aborted&) {
                ++aborted;
            }
            // Lifts the limit before anything runs outside the try block, where an Aborted would
            // escape the test.
            budget = -1;
            ASSERT_EQ(check_tree(map), "") << step;
            std::map<u64, u64> numbers;
            if (step % 8 == 0) {
                for (const auto& [k, v] : map) numbers[BytesPairs::key_number(k)] = BytesPairs::number(v);
                ASSERT_EQ(numbers, ref) << step;
            }
            ASSERT_EQ(map.len(), ref.size());
        }
        // Without a single abort the loop would be an ordinary differential run and show nothing
        // about throwing comparisons.
        EXPECT_GT(aborted, 0u);
    }
    EXPECT_EQ(Bytes24::live, live);
}

struct Exploded {};

// A key whose destructor throws when armed; moved-from keys never throw.
struct FragileKey {
    static inline long live = 0;
    u64 id;
    bool armed;
    FragileKey(u64 i, bool a) : id(i), armed(a) { ++live; }
    // Moving hands over the armed state, so one object at a time can throw for a given key, and
    // the temporaries left behind by an insert are harmless. Declaring this constructor also
    // leaves the type without assignment, so the map has to relocate keys without assigning them.
    FragileKey(FragileKey&& o) noexcept : id(o.id), armed(o.armed) {
        o.armed = false;
        ++live;
    }
    // A destructor is noexcept by default, and a throw would then end the program; noexcept(false)
    // lets it reach the caller. The count drops before the throw, so it stays right in the
    // throwing case too.
    ~FragileKey() noexcept(false) {
        --live;
        if (armed) throw Exploded{};
    }
    friend std::strong_ordering operator<=>(const FragileKey& a, const FragileKey& b) { return a.id <=> b.id; }
};

using FragileMap = BTreeMap<FragileKey, Bytes24>;

// Ids run from 0 to n - 1, so an armed_id of n or more gives a map in which no stored key throws.
FragileMap fragile_map(usize n, u64 armed_id) {
    FragileMap map;
    for (u64 i = 0; i < n; ++i) (void)map.insert(FragileKey(i, i == armed_id), Bytes24("value"));
    return map;
}

TEST(BTreeMapExceptions, ThrowingDestructorLosesNothingAndFreesEverything) {
    const long live = Bytes24::live;
    // The first, an inner and the last id of 200, so the throw comes at the start, in the middle
    // and at the end of a teardown.
    for (u64 armed : {u64{0}, u64{57}, u64{199}}) {
        // `clear`: the other pairs are still destroyed; the map is empty.
        FragileMap map = fragile_map(200, armed);
        EXPECT_THROW(map.clear(), Exploded);
        EXPECT_TRUE(map.is_empty());
        EXPECT_EQ(check_tree(map), "");
        // No other test object of this type is alive here, so the count can be compared with zero,
        // unlike Bytes24, which is measured from its starting value.
        EXPECT_EQ(FragileKey::live, 0);
        EXPECT_EQ(Bytes24::live, live);

        // `remove`: the pair leaves the tree, which is consistent, and its
        // value is destroyed.
        map = fragile_map(200, armed);
        // The key passed for the search is unarmed, so the exception can only come from the stored
        // one.
        EXPECT_THROW((void)map.remove(FragileKey(armed, false)), Exploded);
        EXPECT_EQ(map.len(), 199u);
        EXPECT_FALSE(map.contains_key(FragileKey(armed, false)));
        EXPECT_EQ(check_tree(map), "");
        EXPECT_EQ(Bytes24::live, live + 199);
        // The armed key has already left the tree, so this call does not throw, and the next
        // assignment finds an empty map.
        map.clear();

        // `insert` over a present key: the value is replaced, the stored
        // key kept, then the passed key throws; the old value is destroyed.
        map = fragile_map(200, 1000);
        EXPECT_THROW((void)map.insert(FragileKey(armed, true), Bytes24("new")), Exploded);
        EXPECT_EQ(map.len(), 200u);
        EXPECT_EQ(map.get(FragileKey(armed, false))->view(), "new");
        EXPECT_EQ(check_tree(map), "");
        map.clear();
        EXPECT_EQ(Bytes24::live, live);

        // The destructor and an owning iterator dropped part-way.
        EXPECT_THROW({ FragileMap doomed = fragile_map(200, armed); }, Exploded);
        EXPECT_EQ(FragileKey::live, 0);
        // Takes at most 20 pairs and stops short of the armed id: none for 0, 20 for 57 and 199.
        // The throw must therefore come from dropping the iterator and not from `next`.
        EXPECT_THROW(
            {
                FragileMap::IntoIter it = fragile_map(200, armed).into_iter();
                for (int i = 0; i < 20 && i < static_cast<int>(armed); ++i) (void)it.next();
            },
            Exploded);
        EXPECT_EQ(FragileKey::live, 0);
        // A range-for over the owning iterator that leaves the pairs in
        // place: the armed one throws when the step replaces it.
        EXPECT_THROW(
            {
                for (auto& pair : fragile_map(200, armed).into_iter()) (void)pair;
            },
            Exploded);
        // `map` is still in scope but was emptied above, so both counts show only what the
        // discarded maps and iterators left behind.
        EXPECT_EQ(FragileKey::live, 0);
        EXPECT_EQ(Bytes24::live, live);
    }
}

// ---------------------------------------------------------------------------
// The internal assertions: unreachable through the map, reached here by
// driving the node operations directly with what correct use never passes.

using N = NodeRef<u64, u64>;

// Fills a node up to CAPACITY with the keys first to first + 10, so that one more pair must trip
// an assertion.
N full_leaf(u64 first) {
    N leaf = btree::new_leaf<u64, u64>();
    for (u64 k = first; k < first + CAPACITY; ++k) btree::push(leaf, u64{k}, u64{k});
    return leaf;
}

// An internal root over two full leaves.
btree::BalancingContext<u64, u64> over_two_full_leaves() {
    // The left leaf, with keys 0..10, becomes child 0 of the new root; the push adds the separator
    // 100 and the leaf 200..210 as child 1. Merging would need 11 + 1 + 11 = 23 places and a steal
    // a 12th place, so each operation breaks its limit.
    N left = full_leaf(0);
    N root = btree::push_internal_level(left);
    btree::push(root, u64{100}, u64{100}, full_leaf(200));
    return {btree::KVHandle<u64, u64>{root, 0}, root.child(0), root.child(1)};
}

TEST(BTreeMapDeathTest, InternalAssertionTexts) {
    struct Case {
        // Lambdas without captures convert to plain function pointers, so each case builds its own
        // nodes when it is run and shares nothing with the others.
        void (*run)();
        const char* message;
    };
    const Case cases[] = {
        {[] { btree::push(full_leaf(0), u64{1}, u64{1}); }, "assertion failed: idx < CAPACITY"},
        {[] {
             // A new internal level over a leaf has height 1, so its children must have height 0.
             // Passing the root as its own child offers height 1 and trips the check.
             N root = btree::push_internal_level(btree::new_leaf<u64, u64>());
             btree::push(root, u64{1}, u64{1}, root);
         },
         "assertion failed: edge.height == self.height - 1"},
        {[] {
             N root = btree::push_internal_level(btree::new_leaf<u64, u64>());
             btree::insert_fit(btree::EdgeHandle<u64, u64>{root, 0}, u64{1}, u64{1}, root);
         },
         "assertion failed: edge.height == self.node.height - 1"},
        {[] {
             N leaf = btree::new_leaf<u64, u64>();
             btree::pop_internal_level(leaf);
         },
         "assertion failed: self.height > 0"},
        {[] { (void)btree::merge(over_two_full_leaves()); }, "assertion failed: new_left_len <= CAPACITY"},
        {[] { btree::steal_left(over_two_full_leaves()); }, "assertion failed: new_len <= CAPACITY"},
        {[] { btree::steal_right(over_two_full_leaves()); }, "assertion failed: new_len <= CAPACITY"},
        {[] {
             // The root has one child and no pairs, so the child has neither a left nor a right
             // sibling to choose.
             N root = btree::push_internal_level(btree::new_leaf<u64, u64>());
             bool left = false;
             (void)btree::choose_parent_kv(root.child(0), left);
         },
         "internal error: entered unreachable code: empty internal node"},
        {[] {
             btree::BalancingContext<u64, u64> ctx = over_two_full_leaves();
             // Only the recorded height is changed; the node is still a full leaf. The expected
             // text is the one about depths, although the lengths are over the limit as well.
             ctx.right.height = 1;
             btree::steal_left(ctx);
         },
         "internal error: entered unreachable code: BTreeMap has different depths"},
    };
    for (const Case& c : cases) {
        const std::string pattern = std::string("panicked at '") + c.message + "'";
        std::string escaped;
        // EXPECT_DEATH takes a regular expression, so the dots, parentheses and plus signs of a
        // message are escaped to match literally.
        for (char ch : pattern) {
            if (std::strchr("()[]{}.*+?^$|\\", ch) != nullptr) escaped += '\\';
            escaped += ch;
        }
        // The statement runs in a child process, so the panic ends that process and the loop goes
        // on to the next case.
        EXPECT_DEATH(c.run(), escaped) << c.message;
    }
}

// ---------------------------------------------------------------------------
// The environment-change map: OS-string names to optional OS strings.

using process::EnvMap;
using process::OptionalOsString;

ffi::OsString os(std::string_view bytes) {
    const Slice<const u8> view(reinterpret_cast<const u8*>(bytes.data()), bytes.size());
    return ffi::OsString(ffi::OsStr::from_bytes(view));
}
std::string bytes_of(ffi::OsStr s) {
    return std::string(reinterpret_cast<const char*>(s.as_bytes().data()), s.len());
}

TEST(EnvMap, OptionalOsStringUsesTheBufferPointerAsItsTag) {
    // The same sizes as with two 24-byte types, so the optional value takes no extra word for its
    // tag.
    static_assert(sizeof(btree::LeafNode<ffi::OsString, OptionalOsString>) == 544);
    static_assert(sizeof(btree::InternalNode<ffi::OsString, OptionalOsString>) == 640);
    for (const char* text : {"", "x", "a longer value"}) {
        // The empty text matters most: a present but empty string must still differ from an absent
        // one, so its length cannot serve as the tag.
        OptionalOsString some(os(text));
        ASSERT_TRUE(some.is_some()) << text;
        const void* first_word = nullptr;
        // Copies the bytes out, as reading the object through a pointer of another type would be
        // undefined.
        std::memcpy(&first_word, &some, sizeof first_word);
        EXPECT_EQ(first_word, some.value().as_bytes().data()) << text;
        EXPECT_EQ(bytes_of(some.value()), text);
    }
    OptionalOsString none = None;
    EXPECT_TRUE(none.is_none());
    OptionalOsString moved(OptionalOsString(os("v")));
    OptionalOsString copy = moved;
    EXPECT_TRUE(copy == moved);
    EXPECT_FALSE(copy == none);
    OptionalOsString taken(std::move(moved));
    EXPECT_TRUE(moved.is_none());  // NOLINT(bugprone-use-after-move): moving leaves it absent
    Option<ffi::OsString> general = std::move(taken).into_option();
    ASSERT_TRUE(general.is_some());
    EXPECT_EQ(bytes_of(general.value()), "v");
    EXPECT_TRUE(std::move(none).into_option().is_none());
    copy = none;
    EXPECT_TRUE(copy.is_none());
}

TEST(EnvMap, NamesOrderByteWiseShorterFirst) {
    // Unsigned bytes: 0xFF after every ASCII byte, as a signed compare would not have it.
    const std::vector<std::string> sorted = {"",     "P",    "PATH", "PATH2", "PATH\x7F", "_X",
                                             "path", "\xC3\xA9", "\xFF", "\xFF\x01"};
    EnvMap map;
    // Counts down without wrapping below zero, so the names go in from last to first. Even
    // positions get a value and odd ones None, which makes "PATH" present and "PATH2" a recorded
    // absence.
    for (usize i = sorted.size(); i-- > 0;)
        (void)map.insert(os(sorted[i]), i % 2 == 0 ? OptionalOsString(os("v")) : OptionalOsString(None));
    std::vector<std::string> seen;
    for (const auto& [k, v] : map) seen.push_back(bytes_of(k));
    EXPECT_EQ(seen, sorted);
    EXPECT_TRUE(map.get(ffi::OsStr("PATH"))->is_some());
    // Two kinds of absence are told apart: "PATH2" is in the map with None as its value, while
    // "PAT" is not in the map and gives a null pointer.
    EXPECT_TRUE(map.get(os("PATH2"))->is_none());
    EXPECT_EQ(map.get(ffi::OsStr("PAT")), nullptr);
}

TEST(EnvMap, AgreesWithStdMapOnRandomNames) {
    // Names of 0 to 3 bytes over a small alphabet with a high byte: many
    // prefixes of one another and many repeats.
    const char alphabet[] = {'A', 'B', '_', 'a', '\xE9'};
    std::mt19937_64 rng(6);
    EnvMap map;
    std::map<std::string, std::optional<std::string>> ref;
    for (usize step = 0; step < test::cases(4000, 100000); ++step) {
        // Lengths 0 to 3 over five characters allow 1 + 5 + 25 + 125 = 156 names, so thousands of
        // steps replace and remove the same names many times.
        std::string name(rng() % 4, 'A');
        for (char& c : name) c = alphabet[rng() % sizeof alphabet];
        const unsigned op = static_cast<unsigned>(rng() % 10);
        if (op < 5) {
            // Draws 0 to 2 store a string and draws 3 and 4 an empty optional, which still counts
            // as an entry on both sides.
            std::optional<std::string> value;
            if (op < 3) value = std::to_string(step);
            (void)map.insert(os(name), value ? OptionalOsString(os(*value)) : OptionalOsString(None));
            ref[name] = value;
        } else if (op < 8) {
            ASSERT_EQ(map.remove(os(name)).is_some(), ref.erase(name) != 0);
        } else {
            const OptionalOsString* got = map.get(os(name));
            auto it = ref.find(name);
            ASSERT_EQ(got != nullptr, it != ref.end());
            if (got != nullptr) {
                ASSERT_EQ(got->is_some(), it->second.has_value());
                if (got->is_some()) {
                    ASSERT_EQ(bytes_of(got->value()), *it->second);
                }
            }
        }
        ASSERT_EQ(map.len(), ref.size());
        if (step % 64 == 0) {
            ASSERT_EQ(check_tree(map), "");
            // std::string compares its characters as unsigned bytes, so the reference puts the
            // high byte last, as the map must, and the two can be walked in step.
            auto it = ref.begin();
            for (const auto& [k, v] : map) {
                ASSERT_EQ(bytes_of(k), it->first);
                ASSERT_EQ(v.is_some(), it->second.has_value());
                ++it;
            }
        }
    }
}

TEST(EnvMap, DebugForm) {
    EnvMap map;
    (void)map.insert(os("PATH"), OptionalOsString(os("/bin")));
    (void)map.insert(os("HOME"), None);
    (void)map.insert(os("\xFF"), OptionalOsString(os("")));
    // The names come out in key order although "PATH" was inserted before "HOME". In the raw
    // literal the backslash is a real character, so the byte 0xFF is expected as the four
    // characters \xFF.
    EXPECT_EQ(render<"{:?}">(map), R"({"HOME": None, "PATH": Some("/bin"), "\xFF": Some("")})");
}

}  // namespace
}  // namespace quon::collections
