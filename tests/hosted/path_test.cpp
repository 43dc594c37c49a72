// Paths: the queries on fixed cases, the mutations of `PathBuf` with their
// buffer effects, and every Debug and Display form.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosted/path/path.hpp"
#include "support/string_sink.hpp"

namespace quon::path {
namespace {

using test::render;

// The explicit length keeps every byte, including ones that are not valid UTF-8, and the result
// owns its copy, so it can be compared after the viewed buffer has changed.
std::string bytes_of(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }
std::string text(Path p) { return bytes_of(p.as_bytes()); }
std::string text(ffi::OsStr s) { return bytes_of(s.as_bytes()); }
std::string text(const PathBuf& p) { return text(p.as_path()); }

// "none" stands for an absent result.
template <class T>
std::string shown(const Option<T>& o) {
    // An empty result comes out as "", so the tables can tell it from an absent one: `foo.` has
    // the extension "", while `foo` has "none".
    return o.is_some() ? text(o.value()) : "none";
}

// Walks from the front and keeps the Debug text of each component, so an expected list checks both
// the kind and the escaped name.
std::vector<std::string> debug_components(Path p) {
    std::vector<std::string> out;
    Components c = p.components();
    for (Option<Component> x = c.next(); x.is_some(); x = c.next()) out.push_back(render<"{:?}">(x.value()));
    return out;
}
// Walks from the back but inserts each text at the front, which restores path order. The same
// expected list can then check both directions.
std::vector<std::string> debug_components_back(Path p) {
    std::vector<std::string> out;
    Components c = p.components();
    for (Option<Component> x = c.next_back(); x.is_some(); x = c.next_back())
        out.insert(out.begin(), render<"{:?}">(x.value()));
    return out;
}

using Strings = std::vector<std::string>;

TEST(PathComponentsTest, Cases) {
    struct Case {
        const char* path;
        Strings components;
    };
    // Empty pieces and later `.` pieces vanish: `a//b/./c/` gives three names. A `.` survives only
    // as the first piece of a path without a root, so `.//.` gives one CurDir and `/.` only
    // RootDir. `..` is kept as a step, not resolved against the name before it, and `...` is an
    // ordinary name.
    const Case cases[] = {
        {"", {}},
        {"/", {"RootDir"}},
        {"///", {"RootDir"}},
        {"//a", {"RootDir", "Normal(\"a\")"}},
        {"a//b/./c/", {"Normal(\"a\")", "Normal(\"b\")", "Normal(\"c\")"}},
        {"./a", {"CurDir", "Normal(\"a\")"}},
        {".", {"CurDir"}},
        {"./", {"CurDir"}},
        {".//.", {"CurDir"}},
        {"/.", {"RootDir"}},
        {"a/.", {"Normal(\"a\")"}},
        {"a/..", {"Normal(\"a\")", "ParentDir"}},
        {"../..", {"ParentDir", "ParentDir"}},
        {"...", {"Normal(\"...\")"}},
        {".a/b.", {"Normal(\".a\")", "Normal(\"b.\")"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(debug_components(Path(str::from_c_str(c.path))), c.components) << c.path;
        EXPECT_EQ(debug_components_back(Path(str::from_c_str(c.path))), c.components) << c.path;
    }
}

// `as_path` returns the part of the path not yet iterated. Trailing separators and `.` pieces that
// would give no component are cut off, but a front that still holds the root or a leading `.`
// keeps its bytes, as `//a` shows.
TEST(PathComponentsTest, AsPathTrimsWhatWouldVanish) {
    EXPECT_EQ(text(Path("a/b/./").components().as_path()), "a/b");
    EXPECT_EQ(text(Path("./a/").components().as_path()), "./a");
    EXPECT_EQ(text(Path("//a").components().as_path()), "//a");
    // Once the root is taken, the `./` before `a` and the `/.//` after `b` are both trimmed,
    // leaving `a/b`. Taking `b` from the back also drops the separator before it, leaving `a`.
    Components c = Path("/./a/b/.//").components();
    (void)c.next();  // RootDir: the front is in the body now
    EXPECT_EQ(text(c.as_path()), "a/b");
    (void)c.next_back();
    EXPECT_EQ(text(c.as_path()), "a");
    // `Iter` trims the same way: after the leading `.` is taken, the separator behind it goes too.
    Iter it = Path("./x/y").iter();
    (void)it.next();
    EXPECT_EQ(text(it.as_path()), "x/y");
}

TEST(PathQueryTest, ParentFileNameStemExtension) {
    struct Case {
        const char* path;
        const char* parent;
        const char* file_name;
        const char* file_stem;
        const char* extension;
    };
    // A single relative name has the parent "", while "" and `/` have none. Only a final name
    // counts as a file name, so `a/..` and `.` have no name, stem or extension. The split is at
    // the last dot, unless that dot starts the name: `foo.tar.gz` gives `foo.tar` and `gz`,
    // `.bashrc` is all stem, and `...` gives `..` and an empty extension.
    const Case cases[] = {
        {"", "none", "none", "none", "none"},
        {"/", "none", "none", "none", "none"},
        {"a", "", "a", "a", "none"},
        {"/a", "/", "a", "a", "none"},
        {"a/b/", "a", "b", "b", "none"},
        {"a/b/.", "a", "b", "b", "none"},
        {"a/..", "a", "none", "none", "none"},
        {"./a", ".", "a", "a", "none"},
        {".", "", "none", "none", "none"},
        {"/a/b//c.d", "/a/b", "c.d", "c", "d"},
        {".bashrc", "", ".bashrc", ".bashrc", "none"},
        {"foo.tar.gz", "", "foo.tar.gz", "foo.tar", "gz"},
        {"foo.", "", "foo.", "foo", ""},
        {"...", "", "...", "..", ""},
        {"..x", "", "..x", ".", "x"},
        {"foo", "", "foo", "foo", "none"},
        {".a.b", "", ".a.b", ".a", "b"},
    };
    for (const Case& c : cases) {
        const Path p = Path(str::from_c_str(c.path));
        EXPECT_EQ(shown(p.parent()), c.parent) << c.path;
        EXPECT_EQ(shown(p.file_name()), c.file_name) << c.path;
        EXPECT_EQ(shown(p.file_stem()), c.file_stem) << c.path;
        EXPECT_EQ(shown(p.extension()), c.extension) << c.path;
    }
}

// Only a leading separator makes a root; the trailing one in `a/` does not count, and the empty
// path is relative.
TEST(PathQueryTest, RootAndAbsolute) {
    EXPECT_TRUE(Path("/a").has_root());
    EXPECT_TRUE(Path("/a").is_absolute());
    EXPECT_FALSE(Path("a/").has_root());
    EXPECT_TRUE(Path("a").is_relative());
    EXPECT_TRUE(Path("").is_relative());
}

TEST(PathQueryTest, PrefixesAndSuffixes) {
    EXPECT_EQ(text(Path("/a/b").strip_prefix(Path("/a")).unwrap()), "b");
    EXPECT_EQ(text(Path("/a/b").strip_prefix(Path("/a/b")).unwrap()), "");
    // Even an empty prefix yields the trimmed remainder and not the original bytes, so the
    // trailing separator is gone.
    EXPECT_EQ(text(Path("a/b/").strip_prefix(Path("")).unwrap()), "a/b");
    EXPECT_EQ(text(Path("a/b/./.").strip_prefix(Path("")).unwrap()), "a/b");
    // The match is by components: the `.` inside the path does not stop `a/b` from being a prefix.
    EXPECT_EQ(text(Path("a/./b/c").strip_prefix(Path("a/b")).unwrap()), "c");
    // The root is a component of its own, so the relative `a` is no prefix of `/a/b`.
    const Result<Path, StripPrefixError> miss = Path("/a/b").strip_prefix(Path("a"));
    ASSERT_TRUE(miss.is_err());
    EXPECT_EQ(render<"{}">(miss.error()), "prefix not found");
    EXPECT_EQ(miss.error().description(), str("prefix not found"));
    EXPECT_EQ(render<"{:?}">(miss.error()), "StripPrefixError(())");
    // Components match whole. `/a/b` is a byte prefix of `/a/bc`, but the name `b` is not `bc`.
    EXPECT_FALSE(Path("/a/bc").strip_prefix(Path("/a/b")).is_ok());

    EXPECT_TRUE(Path("/a/b").starts_with(Path("/")));
    EXPECT_FALSE(Path("/a/bc").starts_with(Path("/a/b")));
    EXPECT_TRUE(Path("/a/bc").ends_with(Path("bc")));
    EXPECT_FALSE(Path("/a/bc").ends_with(Path("c")));
    EXPECT_TRUE(Path("/a/b").ends_with(Path("a/b/")));
    EXPECT_TRUE(Path("/a/b").ends_with(Path("/a/b")));
    // A suffix with a root can match only where the path's own root stands, so it has to equal the
    // whole path, as in the check before this one.
    EXPECT_FALSE(Path("x/a/b").ends_with(Path("/a/b")));
}

// Equality ignores separators and `.` pieces that give no component, but a leading `.` is a
// component and `..` does not cancel the name before it, so `./a` differs from `a` and `a/..` from
// the empty path.
TEST(PathOrderTest, ByComponentsNotBytes) {
    EXPECT_EQ(Path("a/./b"), Path("a/b"));
    EXPECT_EQ(Path("a//b/"), Path("a/b"));
    EXPECT_NE(Path("./a"), Path("a"));
    EXPECT_NE(Path("a/.."), Path(""));
    EXPECT_LT(Path("/a"), Path("a"));      // root before a name
    // The first components decide: `a` is a proper prefix of `a.b` and therefore less, before the
    // `b` after the separator is looked at.
    EXPECT_LT(Path("a/b"), Path("a.b"));   // although '/' > '.' as bytes
    EXPECT_LT(Path("a"), Path("a/b"));     // the shorter sequence first
    EXPECT_LT(Path("./z"), Path("../a"));  // CurDir before ParentDir
    EXPECT_LT(Path(".."), Path("a"));
    EXPECT_EQ(PathBuf::from_str("a/b/"), Path("a/b"));
    EXPECT_EQ(PathBuf::from_str("x") <=> PathBuf::from_str("./x"), std::strong_ordering::greater);
}

// Names of every length up to 20 that differ in one byte, at every position,
// by a byte below and above 0x80: the order is the unsigned byte order, and
// a name that is a prefix of another comes first.
TEST(PathOrderTest, NamesOrderByUnsignedBytes) {
    // None of the bytes used is a separator or a dot, so each string is a single name and the
    // result depends on the name comparison alone. The filler `m` is 0x6D: 0x01 sorts below it and
    // the other three above, while a signed comparison would put 0x80 and 0xFE below.
    for (usize len = 1; len <= 20; ++len) {
        for (usize at = 0; at < len; ++at) {
            for (u8 other : {u8{0x01}, u8{0x7F}, u8{0x80}, u8{0xFE}}) {
                std::string a(len, 'm'), b(len, 'm');
                b[at] = static_cast<char>(other);
                const Path pa = Path::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(a.data()), a.size()));
                const Path pb = Path::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(b.data()), b.size()));
                // `std::string::compare` orders chars as unsigned bytes, which makes it a fitting
                // reference. `other` is never `m`, so the strings always differ and two outcomes
                // are enough.
                const std::strong_ordering want = a.compare(b) < 0 ? std::strong_ordering::less
                                                                   : std::strong_ordering::greater;
                EXPECT_EQ(pa <=> pb, want) << len << " " << at << " " << int(other);
                EXPECT_FALSE(pa == pb);
                // A view of the first `at` bytes of `a`. Position 0 is left out because it would
                // give a path without components, not a shorter name.
                const Path shorter = Path::from_bytes(Slice<const u8>(pa.as_bytes().data(), at));
                if (at != 0) {
                    EXPECT_EQ(shorter <=> pa, std::strong_ordering::less) << len << " " << at;
                }
            }
        }
    }
}

// The walk begins with the path itself and repeats `parent` until there is none. A rooted path
// therefore ends at `/`, a relative one at "", and the empty path yields itself once.
TEST(PathAncestorsTest, DownToTheRootOrNothing) {
    auto all = [](Path p) {
        Strings out;
        for (Path a : p.ancestors()) out.push_back(text(a));
        return out;
    };
    EXPECT_EQ(all(Path("/a/b")), (Strings{"/a/b", "/a", "/"}));
    EXPECT_EQ(all(Path("a/b")), (Strings{"a/b", "a", ""}));
    EXPECT_EQ(all(Path("")), (Strings{""}));
    // Debug shows the ancestor that the next call will return. The two calls below take `/a` and
    // `/`, after which nothing is left.
    Ancestors a = Path("/a").ancestors();
    EXPECT_EQ(render<"{:?}">(a), R"(Ancestors { next: Some("/a") })");
    (void)a.next();
    (void)a.next();
    EXPECT_EQ(render<"{:?}">(a), "Ancestors { next: None }");
}

TEST(PathBufTest, Push) {
    struct Case {
        const char* start;
        const char* pushed;
        const char* result;
    };
    // An absolute argument replaces the buffer. Otherwise a separator is added only if the buffer
    // is not empty and does not end in one, even when the pushed path is empty: `a` becomes `a/`.
    // The bytes are not normalised, so `a//` and `./b` give `a//./b`.
    const Case cases[] = {
        {"a", "", "a/"}, {"a", "/b", "/b"}, {"", "b", "b"}, {"a/", "b", "a/b"},
        {"/", "b", "/b"}, {"a", "b/c", "a/b/c"}, {"a//", "./b", "a//./b"},
    };
    for (const Case& c : cases) {
        PathBuf buf = PathBuf::from_str(str::from_c_str(c.start));
        buf.push(Path(str::from_c_str(c.pushed)));
        EXPECT_EQ(text(buf), c.result) << c.start << " + " << c.pushed;
        // `join` must give the same text as `push` while leaving its own path as it was.
        EXPECT_EQ(text(Path(str::from_c_str(c.start)).join(Path(str::from_c_str(c.pushed)))), c.result);
    }

    // A view of the buffer itself, while it has to grow.
    PathBuf self = PathBuf::from_str("dir/name");
    // The capacity equals the length here, so the push, which needs 8 + 1 + 8 = 17 bytes, has to
    // grow the buffer that its argument points into. With spare room the test would not reach that
    // case.
    ASSERT_EQ(self.capacity(), 8u);
    self.push(self.as_path());
    EXPECT_EQ(text(self), "dir/name/dir/name");
    PathBuf rooted = PathBuf::from_str("/r/s");
    rooted.push(rooted.as_path());  // absolute: empties first, then appends itself
    EXPECT_EQ(text(rooted), "/r/s");
}

TEST(PathBufTest, PopAndSetFileName) {
    // `pop` cuts the buffer back to its parent, which also drops the separator at the end: `/a/b/`
    // becomes `/a`. At the root or on an empty buffer it returns false and changes nothing.
    PathBuf p = PathBuf::from_str("/a/b/");
    EXPECT_TRUE(p.pop());
    EXPECT_EQ(text(p), "/a");
    EXPECT_TRUE(p.pop());
    EXPECT_EQ(text(p), "/");
    EXPECT_FALSE(p.pop());
    EXPECT_EQ(text(p), "/");
    PathBuf empty;
    EXPECT_FALSE(empty.pop());

    struct Case {
        const char* start;
        const char* name;
        const char* result;
    };
    // An existing file name is removed before the new one is pushed. `a/..` has none, so `n` is
    // appended, while `a/.` has the file name `a` and becomes just `n`. An absolute name replaces
    // everything, as it does in `push`.
    const Case cases[] = {
        {"/", "n", "/n"}, {"a/..", "n", "a/../n"}, {"a/b", "n", "a/n"}, {"a/b/", "n", "a/n"},
        {"b", "n", "n"},  {"", "n", "n"},          {"a/.", "n", "n"},    {"/a", "/abs", "/abs"},
    };
    for (const Case& c : cases) {
        PathBuf buf = PathBuf::from_str(str::from_c_str(c.start));
        buf.set_file_name(ffi::OsStr(str::from_c_str(c.name)));
        EXPECT_EQ(text(buf), c.result) << c.start << " <- " << c.name;
        EXPECT_EQ(text(Path(str::from_c_str(c.start)).with_file_name(ffi::OsStr(str::from_c_str(c.name)))),
                  c.result);
    }

    // The new name is a view of the very bytes being replaced, so they must still be readable once
    // the old name has been cut off.
    PathBuf own = PathBuf::from_str("x/y");
    own.set_file_name(own.as_path().file_name().value());
    EXPECT_EQ(text(own), "x/y");
}

TEST(PathBufTest, SetExtension) {
    // `result` is what `set_extension` returns and `after` is the text it leaves behind. In the
    // rows that return false, the text equals `start`.
    struct Case {
        const char* start;
        const char* extension;
        bool result;
        const char* after;
    };
    // Without a file name the call fails, as for `/`, the empty path and `a/..`. Otherwise the
    // text is cut after the stem, which drops a trailing separator as well: `dir/a.b/` becomes
    // `dir/a.c`. Only the last extension is replaced, and an empty one removes the dot too.
    const Case cases[] = {
        {"a/", "txt", true, "a.txt"},
        {"/", "txt", false, "/"},
        {"", "txt", false, ""},
        {"a/..", "txt", false, "a/.."},
        {"foo.txt", "", true, "foo"},
        {"foo.txt", "md", true, "foo.md"},
        {"foo.tar.gz", "xz", true, "foo.tar.xz"},
        {".bashrc", "bak", true, ".bashrc.bak"},
        {"foo.", "", true, "foo"},
        {"dir/a.b/", "c", true, "dir/a.c"},
        // The stem of `...` is `..`: cutting after it would name the parent
        // directory. The path stays; its extension already is empty.
        {"...", "", true, "..."},
        {"a/...", "", true, "a/..."},
        {"a/.../", "", true, "a/.../"},
        {"...", "x", true, "...x"},
        // `..x` has the stem `.`: removing its extension would name the
        // directory itself, so it keeps it and reports failure.
        {"a/..x", "", false, "a/..x"},
        {"...x", "", false, "...x"},
        {"..x", "y", true, "..y"},
    };
    for (const Case& c : cases) {
        PathBuf buf = PathBuf::from_str(str::from_c_str(c.start));
        EXPECT_EQ(buf.set_extension(ffi::OsStr(str::from_c_str(c.extension))), c.result) << c.start;
        EXPECT_EQ(text(buf), c.after) << c.start << " ." << c.extension;
        // `with_extension` returns a path and not a success flag, so where `set_extension` reports
        // false it gives back the unchanged text.
        EXPECT_EQ(text(Path(str::from_c_str(c.start)).with_extension(ffi::OsStr(str::from_c_str(c.extension)))),
                  c.after);
    }
}

TEST(PathBufTest, SetExtensionReservesExactlyOnce) {
    PathBuf buf = PathBuf::from_str("dir/file.old");
    ASSERT_EQ(buf.capacity(), 12u);
    EXPECT_TRUE(buf.set_extension(ffi::OsStr("longer")));  // 8 + 1 + 6 bytes
    EXPECT_EQ(text(buf), "dir/file.longer");
    // Exactly the needed 15 bytes: growth by doubling from 12 would have given 24.
    EXPECT_EQ(buf.capacity(), 15u);

    // The extension may be a view of the buffer itself.
    PathBuf self = PathBuf::from_str("n.abc");
    // The source is the `abc` that gets cut off and written again, so it must survive the cut.
    EXPECT_TRUE(self.set_extension(self.as_path().extension().value()));
    EXPECT_EQ(text(self), "n.abc");
}

TEST(PathBufTest, StorageAndCapacity) {
    const PathBuf empty;
    EXPECT_EQ(empty.capacity(), 0u);
    EXPECT_EQ(PathBuf::with_capacity(17).capacity(), 17u);

    // The pointer checks show that the conversions from String to PathBuf to OsString hand over
    // one allocation and do not copy it. Each cast to an rvalue gives the source away, and it is
    // not used afterwards.
    String s = String::from("a/b");
    const char* p = s.data();
    PathBuf from_string(static_cast<String&&>(s));
    EXPECT_EQ(reinterpret_cast<const char*>(from_string.as_path().as_bytes().data()), p);
    ffi::OsString os = static_cast<PathBuf&&>(from_string).into_os_string();
    EXPECT_EQ(reinterpret_cast<const char*>(os.as_bytes().data()), p);
    PathBuf back(static_cast<ffi::OsString&&>(os));

    // The reserve makes the capacity larger than the 3 bytes of text, so boxing has excess to
    // drop. The pointer `q` is read only after boxing, because shrinking may move the bytes;
    // turning the box back into a PathBuf must then keep them in place.
    back.reserve(40);
    BoxedPath boxed = static_cast<PathBuf&&>(back).into_boxed_path();
    EXPECT_EQ(boxed.len(), 3u);
    const u8* q = boxed.as_path().as_bytes().data();
    const PathBuf unboxed = static_cast<BoxedPath&&>(boxed).into_path_buf();
    EXPECT_EQ(unboxed.capacity(), 3u);
    EXPECT_EQ(unboxed.as_path().as_bytes().data(), q);

    const BoxedPath copy = Path("x/y").to_boxed();
    EXPECT_EQ(copy.as_path(), Path("x/y"));
    EXPECT_EQ(Path("x/y").to_path_buf().capacity(), 3u);

    // The length is the lower limit of a shrink: 30 goes down to 10, but asking for 1 stops at the
    // 3 bytes of `abc`. Only after `clear` can the capacity reach 0.
    PathBuf shrinking = PathBuf::with_capacity(30);
    shrinking.push(Path("abc"));
    shrinking.shrink_to(10);
    EXPECT_EQ(shrinking.capacity(), 10u);
    shrinking.shrink_to(1);
    EXPECT_EQ(shrinking.capacity(), 3u);
    shrinking.clear();
    shrinking.shrink_to_fit();
    EXPECT_EQ(shrinking.capacity(), 0u);
    shrinking.shrink_to(0);  // nothing happens for a capacity of 0
    EXPECT_EQ(shrinking.capacity(), 0u);
}

// Asking for more than the current capacity is a caller's error, here 5 against 4; an equal value
// is allowed, as `shrink_to(0)` at capacity 0 shows. The buffer is built inside the statement,
// which runs in the child process.
TEST(PathBufDeathTest, ShrinkToAboveTheCapacityPanics) {
    EXPECT_DEATH(
        {
            PathBuf p = PathBuf::with_capacity(4);
            p.shrink_to(5);
        },
        "panicked at 'Tried to shrink to a larger capacity'");
}

TEST(PathFormTest, DebugForms) {
    // The length is counted by hand: 5 bytes for `/tmp/`, 2 for `é`, 1 for the tab and 1 for the
    // invalid 0xFF make 9. Debug prints the `é` as it is, escapes the tab and writes the invalid
    // byte in hex.
    const Path p = Path::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>("/tmp/\xC3\xA9\t\xFF"), 9));
    EXPECT_EQ(render<"{:?}">(p), R"("/tmp/é\t\xFF")");
    EXPECT_EQ(render<"{:?}">(p.to_path_buf()), R"("/tmp/é\t\xFF")");
    EXPECT_EQ(render<"{:?}">(p.to_boxed()), R"("/tmp/é\t\xFF")");
    EXPECT_EQ(render<"{:?}">(p.display()), R"("/tmp/é\t\xFF")");
    EXPECT_EQ(render<"{:?}">(p.components()), R"(Components([RootDir, Normal("tmp"), Normal("é\t\xFF")]))");
    EXPECT_EQ(render<"{:?}">(Path("./a/..").iter()), R"(Iter([".", "a", ".."]))");
    EXPECT_EQ(render<"{:#?}">(Path("/a").components()),
              "Components(\n    [\n        RootDir,\n        Normal(\n            \"a\",\n        ),\n    ],\n)");
    // Debug lists only what is still to come, so the root is missing once it has been taken.
    Components c = Path("/a/b").components();
    (void)c.next();
    EXPECT_EQ(render<"{:?}">(c), R"(Components([Normal("a"), Normal("b")]))");

    // The value of each state serves as the index of its name, so the enumerators must number 0 to
    // 3 in this order.
    for (State s : {State::Prefix, State::StartDir, State::Body, State::Done})
        EXPECT_EQ(render<"{:?}">(s), (std::vector<std::string>{"Prefix", "StartDir", "Body", "Done"}[static_cast<usize>(s)]));
    EXPECT_LT(State::Prefix, State::StartDir);
    EXPECT_LT(State::Body, State::Done);

    // The drive letter is held as a byte and printed as a number: `C` is 67, and `D` below is 68.
    const PrefixComponent disk{ffi::OsStr("C:"), Prefix::disk('C')};
    EXPECT_EQ(render<"{:?}">(Component::prefix(disk)), R"(Prefix(PrefixComponent { raw: "C:", parsed: Disk(67) }))");
    EXPECT_EQ(render<"{:?}">(Prefix::verbatim_unc(ffi::OsStr("srv"), ffi::OsStr("share"))),
              R"(VerbatimUNC("srv", "share"))");
    EXPECT_EQ(render<"{:?}">(Prefix::verbatim(ffi::OsStr("x"))), R"(Verbatim("x"))");
    EXPECT_EQ(render<"{:?}">(Prefix::verbatim_disk('D')), "VerbatimDisk(68)");
    EXPECT_EQ(render<"{:?}">(Prefix::device_ns(ffi::OsStr("COM1"))), R"(DeviceNS("COM1"))");
    EXPECT_EQ(render<"{:?}">(Prefix::unc(ffi::OsStr("a"), ffi::OsStr("b"))), R"(UNC("a", "b"))");
}

TEST(PathFormTest, DisplayIsLossyAndPadsOnlyValidText) {
    EXPECT_EQ(render<"{}">(Path("/a/b").display()), "/a/b");
    // The four characters are padded to width 6 with two spaces in front.
    EXPECT_EQ(render<"{:>6}">(Path("/a/b").display()), "  /a/b");
    EXPECT_EQ(render<"{:-<3}">(Path("").display()), "---");
    const Path bad = Path::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>("a\xFF"), 2));
    EXPECT_EQ(render<"{}">(bad.display()), "a\xEF\xBF\xBD");
    // Text with an invalid byte ignores the width: the byte becomes U+FFFD, three bytes in UTF-8,
    // and no spaces are added. `to_str` returns nothing for the same path, since it does not
    // replace bytes.
    EXPECT_EQ(render<"{:>6}">(bad.display()), "a\xEF\xBF\xBD");
    EXPECT_EQ(bad.to_string_lossy().as_str(), str("a\xEF\xBF\xBD"));
    EXPECT_TRUE(bad.to_str().is_none());
    EXPECT_EQ(Path("ok").to_str().value(), str("ok"));
}

TEST(PathComponentTest, OrderAndTexts) {
    // Listed in ascending order, so comparing neighbours covers the whole order. The empty name at
    // the end still sorts after `..`, which shows that the kind decides before the text.
    const Component order[] = {Component::prefix({ffi::OsStr("C:"), Prefix::disk('C')}), Component::root_dir(),
                               Component::cur_dir(), Component::parent_dir(), Component::normal(ffi::OsStr(""))};
    for (usize i = 0; i + 1 < std::size(order); ++i) EXPECT_LT(order[i], order[i + 1]) << i;
    EXPECT_LT(Component::normal(ffi::OsStr("a")), Component::normal(ffi::OsStr("ab")));
    EXPECT_EQ(text(Component::root_dir().as_os_str()), "/");
    EXPECT_EQ(text(Component::cur_dir().as_os_str()), ".");
    EXPECT_EQ(text(Component::parent_dir().as_os_str()), "..");
    EXPECT_EQ(text(Component::normal(ffi::OsStr("n")).as_os_str()), "n");
    EXPECT_EQ(text(order[0].as_os_str()), "C:");
    // Prefix components compare by their parse only.
    const PrefixComponent a{ffi::OsStr("c:"), Prefix::disk('C')};
    // The two differ only in the raw text, `c:` against `C:`, and are still equal.
    const PrefixComponent b{ffi::OsStr("C:"), Prefix::disk('C')};
    EXPECT_EQ(a, b);
    // The kind of prefix is compared before its content, so `z` does not push the verbatim prefix
    // behind disk `A`.
    EXPECT_LT(Prefix::verbatim(ffi::OsStr("z")), Prefix::disk('A'));

    EXPECT_EQ(MAIN_SEPARATOR, U'/');
    EXPECT_TRUE(is_separator(U'/'));
    // The backslash is an ordinary name character here, for the character test and the byte test
    // alike.
    EXPECT_FALSE(is_separator(U'\\'));
    EXPECT_TRUE(is_sep_byte('/'));
    EXPECT_FALSE(is_sep_byte('\\'));
}

}  // namespace
}  // namespace quon::path
