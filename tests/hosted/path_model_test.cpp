// Paths against an independent model of their components, on random paths.
//
// The model: one root for any number of leading separators; split the rest at
// `/`; drop empty pieces and `.` pieces, except a `.` that is the very first
// piece of a path without a root; `..` is a parent step; everything else a
// name. Every component-based query must agree with it.
#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "hosted/path/path.hpp"
#include "support/long_tests.hpp"

namespace quon::path {
namespace {

// Kinds numbered in the comparison order of components.
enum ModelKind { Root = 1, Cur = 2, Parent = 3, Name = 4 };
using ModelComponent = std::pair<int, std::string>;
using Model = std::vector<ModelComponent>;

Model model(const std::string& s) {
    Model out;
    const bool rooted = !s.empty() && s[0] == '/';
    if (rooted) out.push_back({Root, "/"});
    usize start = 0;
    bool first = true;
    for (usize i = 0; i <= s.size(); ++i) {
        if (i != s.size() && s[i] != '/') continue;
        const std::string piece = s.substr(start, i - start);
        start = i + 1;
        const bool leading = first;
        first = false;
        if (piece.empty()) continue;
        if (piece == ".") {
            if (leading && !rooted) out.push_back({Cur, "."});
            continue;
        }
        if (piece == "..")
            out.push_back({Parent, ".."});
        else
            out.push_back({Name, piece});
    }
    return out;
}

std::string bytes_of(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }
std::string text(ffi::OsStr s) { return bytes_of(s.as_bytes()); }
Path path_of(const std::string& s) {
    return Path::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
}

ModelComponent as_model(const Component& c) {
    switch (c.kind()) {
        case Component::Kind::RootDir: return {Root, "/"};
        case Component::Kind::CurDir: return {Cur, "."};
        case Component::Kind::ParentDir: return {Parent, ".."};
        case Component::Kind::Normal: return {Name, text(c.name())};
        case Component::Kind::Prefix: break;
    }
    ADD_FAILURE() << "a prefix component";
    return {0, ""};
}

Model model_of(Path p) { return model(bytes_of(p.as_bytes())); }

Model slice(const Model& m, usize from, usize to) { return Model(m.begin() + from, m.begin() + to); }

bool is_prefix(const Model& prefix, const Model& of) {
    return prefix.size() <= of.size() && std::equal(prefix.begin(), prefix.end(), of.begin());
}
bool is_suffix(const Model& suffix, const Model& of) {
    return suffix.size() <= of.size() && std::equal(suffix.rbegin(), suffix.rend(), of.rbegin());
}

// Random paths of up to ten pieces from a small alphabet, which makes
// repeated separators, `.`, `..`, `...` and names like `a.` or `.b` common;
// multi-byte names, an invalid byte and a name longer than the 16-byte
// blocks of the separator search come along.
class PathGen {
public:
    explicit PathGen(u32 seed) : rng_(seed) {}

    std::string next() {
        static const char* const TOKENS[] = {
            "a", "b", ".", "..", "/", "/", "\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xFF", "name_longer_than_16",
        };
        std::uniform_int_distribution<int> count(0, 10);
        std::uniform_int_distribution<usize> pick(0, std::size(TOKENS) - 1);
        std::string s;
        for (int n = count(rng_); n > 0; --n) s += TOKENS[pick(rng_)];
        return s;
    }
    // The same path with separators doubled or `/.` inserted after a
    // separator, which changes the bytes but not the components.
    std::string respell(const std::string& s) {
        std::string out;
        std::uniform_int_distribution<int> coin(0, 3);
        for (usize i = 0; i < s.size(); ++i) {
            out += s[i];
            if (s[i] != '/') continue;
            const int c = coin(rng_);
            if (c == 0) out += '/';
            if (c == 1 && i + 1 < s.size()) out += "./";
        }
        return out;
    }
    bool coin() { return std::uniform_int_distribution<int>(0, 1)(rng_); }
    usize below(usize n) { return std::uniform_int_distribution<usize>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
};

// Random paths per test: a CI-sized sample, many more under QUON_LONG_TESTS=1.
const int ROUNDS = static_cast<int>(test::cases(5000, 500000));

TEST(PathModelTest, BothEndsYieldTheModelsComponents) {
    PathGen gen(1);
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string s = gen.next();
        const Model want = model(s);
        const Path p = path_of(s);

        Model front;
        Components c = p.components();
        for (Option<Component> x = c.next(); x.is_some(); x = c.next()) front.push_back(as_model(x.value()));
        ASSERT_EQ(front, want) << s;
        EXPECT_TRUE(c.next().is_none()) << s;
        EXPECT_TRUE(c.next_back().is_none()) << s;

        Model back;
        Components d = p.components();
        for (Option<Component> x = d.next_back(); x.is_some(); x = d.next_back()) back.push_back(as_model(x.value()));
        std::reverse(back.begin(), back.end());
        ASSERT_EQ(back, want) << s;

        // The texts of `Iter` are the components' texts.
        std::vector<std::string> texts;
        for (ffi::OsStr t : p) texts.push_back(text(t));
        ASSERT_EQ(texts.size(), want.size()) << s;
        for (usize i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], want[i].second) << s;

        // Taking from both ends in a random interleaving meets in the
        // middle; the remaining path is the model's middle at every step.
        Components e = p.components();
        usize taken_front = 0, taken_back = 0;
        for (;;) {
            const Model rest = model_of(e.as_path());
            ASSERT_EQ(rest, slice(want, taken_front, want.size() - taken_back))
                << s << " after " << taken_front << " from the front, " << taken_back << " from the back";
            const bool from_front = gen.coin();
            const Option<Component> x = from_front ? e.next() : e.next_back();
            if (x.is_none()) break;
            const usize at = from_front ? taken_front : want.size() - 1 - taken_back;
            ASSERT_LT(taken_front + taken_back, want.size()) << s;
            ASSERT_EQ(as_model(x.value()), want[at]) << s;
            (from_front ? taken_front : taken_back) += 1;
        }
        EXPECT_EQ(taken_front + taken_back, want.size()) << s;
    }
}

TEST(PathModelTest, EqualityAndOrderFollowTheComponentLists) {
    PathGen gen(2);
    int equal_bytes_differ = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string a = gen.next();
        const std::string b = gen.coin() ? gen.respell(a) : gen.next();
        const Model ma = model(a), mb = model(b);
        const Path pa = path_of(a), pb = path_of(b);
        ASSERT_EQ(pa == pb, ma == mb) << a << " | " << b;
        const std::strong_ordering got = pa <=> pb;
        const std::strong_ordering want = ma < mb ? std::strong_ordering::less
                                          : mb < ma ? std::strong_ordering::greater
                                                    : std::strong_ordering::equal;
        ASSERT_EQ(got, want) << a << " | " << b;
        ASSERT_EQ(pb <=> pa, 0 <=> got) << a << " | " << b;
        if (ma == mb && a != b) ++equal_bytes_differ;
    }
    // The respelled pairs make paths equal with different bytes common.
    EXPECT_GT(equal_bytes_differ, ROUNDS / 10);
}

TEST(PathModelTest, QueriesAgreeWithTheModel) {
    PathGen gen(3);
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string s = gen.next();
        const Model m = model(s);
        const Path p = path_of(s);

        // parent: the model without its last component, unless that is the
        // root or there is none; a prefix of the bytes.
        const Option<Path> parent = p.parent();
        const bool has_parent = !m.empty() && m.back().first != Root;
        ASSERT_EQ(parent.is_some(), has_parent) << s;
        if (has_parent) {
            EXPECT_EQ(model_of(parent.value()), slice(m, 0, m.size() - 1)) << s;
            EXPECT_EQ(parent.value().as_bytes().data(), p.as_bytes().data()) << s;
        }

        const Option<ffi::OsStr> name = p.file_name();
        ASSERT_EQ(name.is_some(), !m.empty() && m.back().first == Name) << s;
        if (name.is_some()) {
            EXPECT_EQ(text(name.value()), m.back().second) << s;
        }

        // ancestors: the model cut shorter one component at a time, down to
        // the root, or down to nothing for a relative path.
        std::vector<Model> ancestors;
        Ancestors walk = p.ancestors();
        for (Option<Path> x = walk.next(); x.is_some(); x = walk.next()) ancestors.push_back(model_of(x.value()));
        const bool rooted = !m.empty() && m.front().first == Root;
        std::vector<Model> want_ancestors;
        for (usize n = m.size();; --n) {
            want_ancestors.push_back(slice(m, 0, n));
            if (n == (rooted ? 1u : 0u)) break;
        }
        EXPECT_EQ(ancestors, want_ancestors) << s;

        // Prefixes and suffixes against a second path, often one made from
        // this path's own components.
        std::string other;
        if (gen.coin()) {
            other = gen.next();
        } else {
            const usize cut = gen.below(s.size() + 1);
            other = gen.coin() ? s.substr(0, cut) : s.substr(cut);
        }
        const Model mo = model(other);
        const Path po = path_of(other);
        EXPECT_EQ(p.starts_with(po), is_prefix(mo, m)) << s << " | " << other;
        EXPECT_EQ(p.ends_with(po), is_suffix(mo, m)) << s << " | " << other;
        const Result<Path, StripPrefixError> rest = p.strip_prefix(po);
        ASSERT_EQ(rest.is_ok(), is_prefix(mo, m)) << s << " | " << other;
        if (rest.is_ok()) {
            EXPECT_EQ(model_of(rest.value()), slice(m, mo.size(), m.size())) << s << " | " << other;
        }
    }
}

}  // namespace
}  // namespace quon::path
