// Environment variables, path lists, the process's directories and the
// program's arguments. The C library and the kernel (/proc/self/...) serve as
// the independent references; a helper program started with an argument
// vector and an environment of the test's choosing shows what the library
// sees of entries no ordinary program would set.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/probe.hpp"

#include "hosted/env/mod.hpp"
#include "hosted/sys/unix/compat/ns_args.hpp"
#include "hosted/sys/unix/compat/ns_executable_path.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/string_sink.hpp"

// The C library's null-terminated array of environment strings. The snapshot test walks it
// directly as its reference for what `vars_os` should give.
extern "C" char** environ;

namespace quon::env {
namespace {

namespace fault = sys::unix::fault;
using fault::Call;
using test::render;

// A view of the bytes of `s`, which must outlive it.
ffi::OsStr os(const std::string& s) {
    return ffi::OsStr::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
}
// A view of every byte of a literal, interior 0 bytes included.
template <usize N>
ffi::OsStr os(const char (&s)[N]) {
    // N counts the literal's terminator, so `"A\0B"` has N = 4 and gives three bytes. Going
    // through a C string would stop after the first.
    return ffi::OsStr::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(s), N - 1));
}
std::string bytes_of(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }
std::string bytes_of(const ffi::OsString& s) { return bytes_of(s.as_bytes()); }
std::string bytes_of(const path::PathBuf& p) { return bytes_of(p.as_os_str().as_bytes()); }

// Two lowercase digits for each byte, so `"\xFF\xFE"` becomes `fffe`. The loop variable is
// unsigned because a negative `char` would index outside the digit table. The helper program's
// reports are compared in this form.
std::string hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// `text` as a death-test pattern that matches exactly it.
std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) out += '\\';
        out += c;
    }
    return out;
}

// The io::Error Display of an OS error, from the C library's message.
std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// The variable through the C library: the reference for what the library sets.
std::optional<std::string> c_getenv(const std::string& name) {
    // The result is copied at once, since a later change to the environment may invalidate the
    // pointer. An unset variable gives no value, which keeps it distinct from one set to the empty
    // string.
    const char* v = ::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

// Puts the named variables back as they were when the test ends.
class SavedVars {
public:
    explicit SavedVars(std::vector<std::string> names) : names_(std::move(names)) {
        // Reads the member and not the parameter, which has been moved from. `values_[i]` belongs
        // to `names_[i]`, and the destructor relies on that pairing.
        for (const std::string& n : names_) values_.push_back(c_getenv(n));
    }
    ~SavedVars() {
        for (usize i = 0; i < names_.size(); ++i) {
            // A variable that was unset before has to be removed again. Restoring it as an empty
            // string would change what `home_dir` and `temp_dir` return in later tests.
            if (values_[i])
                ::setenv(names_[i].c_str(), values_[i]->c_str(), 1);
            else
                ::unsetenv(names_[i].c_str());
        }
    }

private:
    std::vector<std::string> names_;
    std::vector<std::optional<std::string>> values_;
};

// ---------------------------------------------------------------------------
// Variables

TEST(VarsTest, SetReadAndRemoveAgreeWithTheCLibrary) {
    const std::string name = "QUON_ENV_TEST_VALUE";
    SavedVars saved({name});
    // The values cover the empty string, '=' inside a value, bytes that are not UTF-8, multi-byte
    // UTF-8 and a long value.
    const std::string values[] = {"", "v", "a=b=c", "with space", "\xFF\xFE", "\xC3\xA9t\xC3\xA9",
                                  std::string(3000, 'x')};
    for (const std::string& value : values) {
        SCOPED_TRACE(hex(value));
        set_var(os(name), os(value));
        EXPECT_EQ(c_getenv(name), value);
        Option<ffi::OsString> got = var_os(os(name));
        ASSERT_TRUE(got.is_some());
        EXPECT_EQ(bytes_of(got.value()), value);
        EXPECT_EQ(got.value().capacity(), value.size());  // an exact copy
        // `var` fails for bytes that are not UTF-8, such as FF FE, but its error carries the
        // original bytes. Whichever branch is taken, the value has to come back whole.
        Result<String, VarError> text = var(os(name));
        if (text.is_ok()) {
            EXPECT_EQ(bytes_of(text.value().as_bytes()), value);
        } else {
            EXPECT_EQ(text.error().kind(), VarError::Kind::NotUnicode);
            EXPECT_EQ(bytes_of(text.error().value()), value);  // exactly the bytes
        }
    }
    // Set by the C library, seen by the library; removed by it, gone for both.
    ASSERT_EQ(::setenv(name.c_str(), "from C", 1), 0);
    EXPECT_EQ(bytes_of(var_os(os(name)).unwrap()), "from C");
    remove_var(os(name));
    EXPECT_FALSE(c_getenv(name).has_value());
    EXPECT_TRUE(var_os(os(name)).is_none());
    Result<String, VarError> gone = var(os(name));
    ASSERT_TRUE(gone.is_err());
    EXPECT_EQ(gone.error(), VarError::not_present());
    remove_var(os(name));  // removing an unset variable is no error
}

TEST(VarsTest, TheSnapshotIsTheEnvironmentArrayInOrderAndIgnoresLaterChanges) {
    const std::string name = "QUON_ENV_TEST_SNAPSHOT";
    SavedVars saved({name});
    ::unsetenv(name.c_str());
    ::setenv("QUON_ENV_TEST_SNAPSHOT_HAS_EQUALS", "x=y", 1);
    // The reference split: skip empty entries, the name ends at the first
    // '=' after the first byte.
    std::vector<std::pair<std::string, std::string>> expected;
    // Built before the snapshot and from the same array, so the order of the entries can be
    // compared as well as their contents.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry(*e);
        // Searching from index 1 keeps a leading '=' in the name: `=a=b` splits into `=a` and `b`,
        // while a lone `=` has no separator and is skipped.
        const std::size_t at = entry.empty() ? std::string::npos : entry.find('=', 1);
        if (at != std::string::npos) expected.emplace_back(entry.substr(0, at), entry.substr(at + 1));
    }
    VarsOs snapshot = vars_os();
    set_var(os(name), "late");  // after the snapshot: not in it
    std::vector<std::pair<std::string, std::string>> got;
    // The hint is checked before every `next`, including the last one, when `left` is 0. The break
    // comes before the decrement, so a snapshot of the expected length never wraps the counter.
    for (usize left = expected.size();; --left) {
        EXPECT_EQ(snapshot.size_hint(), iter::exact_size(left));
        Option<VarOs> entry = snapshot.next();
        if (entry.is_none()) break;
        got.emplace_back(bytes_of(entry.value().name), bytes_of(entry.value().value));
    }
    EXPECT_EQ(got, expected);
    usize late = 0;
    // A new snapshot does see the variable, and exactly once: setting it must not add a second
    // entry of the same name.
    for (auto& [n, v] : vars_os()) late += bytes_of(n) == name && bytes_of(v) == "late";
    EXPECT_EQ(late, 1u);
    ::unsetenv("QUON_ENV_TEST_SNAPSHOT_HAS_EQUALS");
}

TEST(VarsDeathTest, BadNamesAndValuesPanicNamingTheOperationAndTheError) {
    const std::string nul = "data provided contains a nul byte";
    const std::string einval = os_error_text(EINVAL);
    struct Case {
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own call. `EXPECT_DEATH` runs that call in a child process, which leaves this process's
        // environment alone.
        void (*operation)();
        std::string message;
    };
    const Case cases[] = {
        {[] { (void)var_os(os("A\0B")); }, "failed to get environment variable `\"A\\u{0}B\"`: " + nul},
        {[] { (void)var(os("\0")); }, "failed to get environment variable `\"\\u{0}\"`: " + nul},
        {[] { set_var(os("A\0B"), "v"); }, "failed to set environment variable `\"A\\u{0}B\"` to `\"v\"`: " + nul},
        {[] { set_var("A", os("v\0")); }, "failed to set environment variable `\"A\"` to `\"v\\u{0}\"`: " + nul},
        {[] { set_var(os("\xFF\0"), os("\xFE")); },
         "failed to set environment variable `\"\\xFF\\u{0}\"` to `\"\\xFE\"`: " + nul},
        {[] { set_var("", "v"); }, "failed to set environment variable `\"\"` to `\"v\"`: " + einval},
        {[] { set_var("A=B", "v"); }, "failed to set environment variable `\"A=B\"` to `\"v\"`: " + einval},
        {[] { remove_var(os("A\0")); }, "failed to remove environment variable `\"A\\u{0}\"`: " + nul},
        {[] { remove_var(""); }, "failed to remove environment variable `\"\"`: " + einval},
        {[] { remove_var("=A"); }, "failed to remove environment variable `\"=A\"`: " + einval},
    };
    for (const Case& c : cases) EXPECT_DEATH(c.operation(), "panicked at '" + literal(c.message) + "'");
}

TEST(VarsTest, ANulByteFailsBeforeAnyCall) {
    fault::Scope scope;
    fault::record();
    // These are the lower-level functions, which return the error instead of panicking, so the
    // error value itself can be examined.
    io::Result<Option<ffi::OsString>> got = sys::unix::os::getenv(os("A\0"));
    io::Result<Unit> set = sys::unix::os::setenv(str("A"), os("\0"));
    io::Result<Unit> removed = sys::unix::os::unsetenv(os("\0"));
    for (const io::Error* e : {&got.error(), &set.error(), &removed.error()}) {
        EXPECT_EQ(e->kind(), io::ErrorKind::InvalidInput);
        EXPECT_EQ(render<"{}">(*e), "data provided contains a nul byte");
    }
    // `records` reports the number of recorded calls through its argument. Zero means that all
    // three names or values were refused before the C library was reached.
    usize n = 0;
    (void)fault::records(n);
    EXPECT_EQ(n, 0u);
}

TEST(VarErrorTest, Texts) {
    const VarError absent = VarError::not_present();
    // FF can never occur in UTF-8, and C3 opens a two-byte sequence that is cut short here.
    // Display and Debug escape both bytes, while `description` leaves the value out.
    const VarError invalid = VarError::not_unicode(ffi::OsString(os("a\xFF\xC3")));
    EXPECT_EQ(render<"{}">(absent), "environment variable not found");
    EXPECT_EQ(std::string(absent.description().data(), absent.description().len()), "environment variable not found");
    EXPECT_EQ(render<"{:?}">(absent), "NotPresent");
    EXPECT_EQ(render<"{}">(invalid), "environment variable was not valid unicode: \"a\\xFF\\xC3\"");
    EXPECT_EQ(std::string(invalid.description().data(), invalid.description().len()),
              "environment variable was not valid unicode");
    EXPECT_EQ(render<"{:?}">(invalid), "NotUnicode(\"a\\xFF\\xC3\")");
    EXPECT_EQ(render<"{:#?}">(invalid), "NotUnicode(\n    \"a\\xFF\\xC3\",\n)");
}

TEST(VarsTest, OpaqueDebugForms) {
    EXPECT_EQ(render<"{:?}">(vars_os()), "VarsOs { .. }");
    EXPECT_EQ(render<"{:?}">(vars()), "Vars { .. }");
    EXPECT_EQ(render<"{:?}">(split_paths("a:b")), "SplitPaths { .. }");
}

// Several threads set and read their own variable and a shared one, and take
// snapshots. Every read sees a whole value that some thread set, and a
// thread's own variable always reads back what it last set.
TEST(VarsTest, ConcurrentSettersAndReadersStayConsistent) {
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 150;
    // One name for each of the four threads plus the shared one. Raising `THREADS` needs more
    // names here, or the extra variables would outlive the test.
    SavedVars saved({"QUON_ENV_SHARED", "QUON_ENV_OWN0", "QUON_ENV_OWN1", "QUON_ENV_OWN2", "QUON_ENV_OWN3"});
    std::vector<std::string> shared_values;
    // The values are 40, 57, 74 and 91 bytes long, each made of its own letter, so a read that
    // mixed two of them would match none.
    for (int t = 0; t < THREADS; ++t) shared_values.push_back(std::string(40 + 17 * t, static_cast<char>('a' + t)));
    std::atomic<int> inconsistencies{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            const std::string own = "QUON_ENV_OWN" + std::to_string(t);
            for (int i = 0; i < ROUNDS; ++i) {
                // The run of 'v' changes length from one round to the next, so a read that
                // returned the previous round's value would be noticed.
                const std::string mine = std::to_string(t) + ":" + std::string(static_cast<usize>(i % 50), 'v');
                set_var(os(own), os(mine));
                set_var("QUON_ENV_SHARED", os(shared_values[static_cast<usize>(t)]));
                Option<ffi::OsString> back = var_os(os(own));
                if (back.is_none() || bytes_of(back.value()) != mine) ++inconsistencies;
                Option<ffi::OsString> shared = var_os("QUON_ENV_SHARED");
                // `<unset>` is not among the shared values, so a missing variable counts as an
                // inconsistency. Each thread has set the variable just before, and none of them
                // removes it.
                const std::string s = shared.is_some() ? bytes_of(shared.value()) : "<unset>";
                if (std::find(shared_values.begin(), shared_values.end(), s) == shared_values.end()) ++inconsistencies;
                // Snapshots are taken in rounds 0, 30, 60, 90 and 120. Each must hold this
                // thread's variable exactly once and with its current value, even while the other
                // threads change the environment.
                if (i % 30 == 0) {
                    int seen = 0;
                    for (auto& [n, v] : vars_os()) seen += bytes_of(n) == own && bytes_of(v) == mine;
                    if (seen != 1) ++inconsistencies;
                }
            }
        });
    }
    // The threads use the locals above by reference, and `saved` writes the environment in its
    // destructor, so all of them must have finished before the scope ends.
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(inconsistencies.load(), 0);
}

// ---------------------------------------------------------------------------
// Path lists

// The reference: split at every ':', keeping empty pieces.
std::vector<std::string> split_model(const std::string& list) {
    // Starting with one empty piece gives n + 1 pieces for n colons: the empty list gives one
    // empty piece, and `a:` gives `a` and an empty one.
    std::vector<std::string> pieces(1);
    for (char c : list) {
        if (c == ':')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

std::vector<std::string> split_of(const std::string& list) {
    std::vector<std::string> out;
    SplitPaths it = split_paths(os(list));
    // Before the scan the number of pieces is known only within bounds: at least one, and at most
    // one more than the number of bytes, as when every byte is a colon. For `a:` the bounds are 1
    // and 3, and the result is 2 pieces.
    EXPECT_EQ(it.size_hint(), (iter::SizeHint{1, Some(list.size() + 1)}));
    for (path::PathBuf& p : it) out.push_back(bytes_of(p));
    EXPECT_EQ(it.size_hint(), iter::exact_size(0));
    return out;
}

TEST(SplitPathsTest, AgreesWithASplitAtEveryColon) {
    const std::pair<std::string, std::vector<std::string>> fixed[] = {
        {"", {""}},
        {"a:", {"a", ""}},
        {":", {"", ""}},
        {"/bin::/usr/bin", {"/bin", "", "/usr/bin"}},
        {"/a b/\xFF:c", {"/a b/\xFF", "c"}},
    };
    for (const auto& [list, pieces] : fixed) EXPECT_EQ(split_of(list), pieces) << hex(list);
    // The fixed seed gives the same lists in every run. They are 0 to 11 bytes long with about one
    // colon in four bytes, so empty pieces at the ends and in the middle turn up often.
    std::mt19937 rng(7);
    const char alphabet[] = {'a', ':', '/', '\xFF'};
    for (int round = 0; round < 300; ++round) {
        std::string list(rng() % 12, ' ');
        for (char& c : list) c = alphabet[rng() % 4];
        EXPECT_EQ(split_of(list), split_model(list)) << hex(list);
    }
}

TEST(JoinPathsTest, JoinsWithColonsAndRefusesAPieceHoldingOne) {
    // No pieces at all join to the empty string, which splits back into one empty piece. The round
    // trip therefore holds only for lists with at least one piece.
    EXPECT_EQ(bytes_of(join_paths(std::vector<str>{}).unwrap()), "");
    EXPECT_EQ(bytes_of(join_paths(std::vector<str>{"", ""}).unwrap()), ":");
    const path::PathBuf usr = path::PathBuf::from_str("/usr/bin");
    const std::vector<path::Path> mixed_paths = {path::Path("/bin"), usr.as_path()};
    EXPECT_EQ(bytes_of(join_paths(mixed_paths).unwrap()), "/bin:/usr/bin");
    const std::vector<ffi::OsString> strings = {ffi::OsString(os("\xFF")), ffi::OsString(os("b"))};
    EXPECT_EQ(bytes_of(join_paths(strings).unwrap()), "\xFF:b");

    // Path lists have no way to quote a colon: if `b:c` were accepted, splitting the result would
    // give three pieces instead of two.
    Result<ffi::OsString, JoinPathsError> bad = join_paths(std::vector<str>{"a", "b:c"});
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(render<"{}">(bad.error()), "path segment contains separator `:`");
    EXPECT_EQ(render<"{:?}">(bad.error()), "JoinPathsError { inner: JoinPathsError }");
    EXPECT_EQ(std::string(bad.error().description().data(), bad.error().description().len()), "failed to join paths");

    // Joining pieces without ':' and splitting the result gives them back.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        // One to four pieces, never none, because an empty list does not survive the round trip.
        std::vector<std::string> pieces(1 + rng() % 4);
        std::vector<ffi::OsString> items;
        for (std::string& p : pieces) {
            p = std::string(rng() % 4, 'a');
            // The index stays within 0 to 3, so the literal's terminator is never picked, and the
            // alphabet has no colon, so the join below cannot be refused.
            for (char& c : p) c = "ab/\xFF"[rng() % 4];
            items.push_back(ffi::OsString(os(p)));
        }
        ffi::OsString joined = join_paths(items).unwrap();
        EXPECT_EQ(split_of(bytes_of(joined)), pieces);
    }
}

// ---------------------------------------------------------------------------
// Directories

// A fresh directory whose absolute path, with its links resolved, is longer
// than `min_length` bytes; removed with everything in it when the test ends.
class LongDirectory {
public:
    explicit LongDirectory(std::size_t min_length) {
        // `mkdtemp` writes the chosen name over the X's in place, which is why the pattern is a
        // modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "quon_env_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        // The kernel reports paths with their links resolved. Without this step a linked temporary
        // directory would make the lengths and paths in the tests differ from those reported.
        root_ = std::filesystem::canonical(pattern).string();
        path_ = root_;
        // Each level adds 121 bytes, with the name kept below the usual limit of 255 for one
        // component. From a 20-byte root and a minimum of 700, six levels give 746 bytes.
        while (path_.size() <= min_length) {
            path_ += "/" + std::string(120, 'd');
            if (::mkdir(path_.c_str(), 0700) != 0) {
                // The empty path tells the test that setup failed, while `root_` is kept so that
                // the destructor still removes the levels already made.
                path_.clear();
                return;
            }
        }
    }
    ~LongDirectory() {
        if (!root_.empty()) {
            // The overload that takes an error code reports failures there instead of throwing,
            // which a destructor must not do.
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }
    const std::string& path() const { return path_; }  // empty when it could not be made

private:
    std::string root_;
    std::string path_;
};

// Back to the directory the test started in when it ends.
class SavedWorkingDirectory {
public:
    SavedWorkingDirectory() : path_(std::filesystem::current_path().string()) {}
    // Checked, because staying in the wrong directory would affect every later test that uses the
    // working directory.
    ~SavedWorkingDirectory() { EXPECT_EQ(::chdir(path_.c_str()), 0); }

private:
    std::string path_;
};

TEST(CurrentDirTest, GrowsPastTheFirstBufferInADeepDirectory) {
    LongDirectory dir(700);
    ASSERT_FALSE(dir.path().empty());
    // Declared after `dir`, so it is destroyed first: the process leaves the deep directory before
    // that directory is deleted.
    SavedWorkingDirectory saved;
    ASSERT_TRUE(set_current_dir(path::Path(os(dir.path()))).is_ok());
    fault::Scope scope;
    fault::record();
    io::Result<path::PathBuf> cwd = current_dir();
    ASSERT_TRUE(cwd.is_ok());
    EXPECT_EQ(bytes_of(cwd.value()), std::filesystem::current_path().string());
    EXPECT_EQ(cwd.value().capacity(), dir.path().size());  // shrunk to the length
    // 512 bytes first, then doubled until the path and its terminator fit.
    std::vector<usize> expected_sizes = {512};
    while (expected_sizes.back() < dir.path().size() + 1) expected_sizes.push_back(expected_sizes.back() * 2);
    std::vector<usize> sizes;
    usize n = 0;
    const fault::Record* records = fault::records(n);
    for (usize i = 0; i < n; ++i)
        if (records[i].call == Call::Getcwd) sizes.push_back(records[i].amount);
    EXPECT_EQ(sizes, expected_sizes);
}

TEST(CurrentDirTest, RetriesOnlyERange) {
    fault::Scope scope;
    // The first two calls fail and the third goes through, which gives buffers of 512, 1024 and
    // 2048 bytes however short the real path is.
    fault::fail(Call::Getcwd, ERANGE, 2);
    fault::record();
    io::Result<path::PathBuf> cwd = current_dir();
    ASSERT_TRUE(cwd.is_ok());
    EXPECT_EQ(bytes_of(cwd.value()), std::filesystem::current_path().string());
    usize n = 0;
    const fault::Record* records = fault::records(n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(records[0].amount, 512u);
    EXPECT_EQ(records[1].amount, 1024u);
    EXPECT_EQ(records[2].amount, 2048u);

    fault::fail(Call::Getcwd, EACCES);
    io::Result<path::PathBuf> denied = current_dir();
    ASSERT_TRUE(denied.is_err());
    EXPECT_EQ(denied.error().raw_os_error(), Option<i32>(Some(EACCES)));
    // The three earlier calls plus one: an error other than ERANGE is returned without another
    // attempt.
    EXPECT_EQ(fault::count_of(Call::Getcwd), 4u);
}

TEST(SetCurrentDirTest, Failures) {
    SavedWorkingDirectory saved;
    const std::filesystem::path start = std::filesystem::current_path();
    fault::Scope scope;
    fault::record();
    // Cut off at the 0 byte this would be `/tmp`, normally a valid directory, so passing it on
    // would change to a directory the caller did not name.
    io::Result<Unit> nul = set_current_dir(path::Path(os("/tmp\0")));
    ASSERT_TRUE(nul.is_err());
    EXPECT_EQ(nul.error().kind(), io::ErrorKind::InvalidInput);
    EXPECT_EQ(render<"{}">(nul.error()), "data provided contains a nul byte");
    EXPECT_EQ(fault::count_of(Call::Chdir), 0u);  // refused before the call

    io::Result<Unit> missing = set_current_dir(path::Path("/nonexistent/quon/env/test"));
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error().kind(), io::ErrorKind::NotFound);

    // Changing to the root directory would normally succeed, so the error here comes from the
    // injected failure. The last check shows that none of the three failed calls moved the
    // process.
    fault::fail(Call::Chdir, EACCES);
    io::Result<Unit> denied = set_current_dir(path::Path("/"));
    ASSERT_TRUE(denied.is_err());
    EXPECT_EQ(denied.error().kind(), io::ErrorKind::PermissionDenied);
    EXPECT_EQ(std::filesystem::current_path(), start);
}

// The home directory of the real user in the password database, read by the
// C library with a generous buffer; none without an entry.
std::optional<std::string> reference_home() {
    passwd record{};
    passwd* found = nullptr;
    std::vector<char> buffer(1 << 16);
    // A return of 0 does not mean that an entry was found: for an unknown user `getpwuid_r`
    // succeeds and leaves `found` null.
    if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    // `pw_dir` points into the local buffer, so it is copied before the function returns.
    return std::string(found->pw_dir);
}

// Gives both sides of a comparison the same type, and keeps the absence of a home directory
// distinct from an empty path.
std::optional<std::string> home_of(const Option<path::PathBuf>& home) {
    if (home.is_none()) return std::nullopt;
    return bytes_of(home.value());
}

TEST(HomeDirTest, HomeIsTakenEvenWhenEmptyWithoutAskingThePasswordDatabase) {
    SavedVars saved({"HOME"});
    for (const char* value : {"", "/some/where", "relative"}) {
        ::setenv("HOME", value, 1);
        // A new scope for each value, so that the counts below cover this round alone.
        fault::Scope scope;
        fault::record();
        EXPECT_EQ(home_of(home_dir()), std::string(value));
        EXPECT_EQ(fault::count_of(Call::Getpwuid_r), 0u);
        EXPECT_EQ(fault::count_of(Call::Sysconf), 0u);
    }
}

TEST(HomeDirTest, WithoutHomeThePasswordDatabaseIsAskedOnce) {
    SavedVars saved({"HOME"});
    ::unsetenv("HOME");
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // `sysconf` returns -1 when it has no size to suggest, and the library then falls back to 512
    // bytes.
    const usize size = suggested < 0 ? 512 : static_cast<usize>(suggested);
    {
        fault::Scope scope;
        fault::record();
        EXPECT_EQ(home_of(home_dir()), reference_home());
        usize n = 0;
        const fault::Record* records = fault::records(n);
        ASSERT_EQ(fault::count_of(Call::Getpwuid_r), 1u);
        for (usize i = 0; i < n; ++i) {
            // The records also hold the other calls made on the way, such as the size query, so
            // only the password lookup is examined. Its detail is the user id, which must be the
            // real one and not the effective one.
            if (records[i].call != Call::Getpwuid_r) continue;
            EXPECT_EQ(records[i].amount, size);
            EXPECT_EQ(records[i].detail, ::getuid());
        }
    }
    {
        // A buffer too small is not retried with a larger one.
        fault::Scope scope;
        // Only one failure is injected, so a retry would succeed and show up both as a second call
        // and as a directory in the result.
        fault::fail(Call::Getpwuid_r, ERANGE);
        fault::record();
        EXPECT_EQ(home_of(home_dir()), std::nullopt);
        EXPECT_EQ(fault::count_of(Call::Getpwuid_r), 1u);
    }
    {
        // No suggested size: 512 bytes.
        fault::Scope scope;
        fault::fail(Call::Sysconf, EINVAL);
        fault::record();
        (void)home_dir();
        usize n = 0;
        const fault::Record* records = fault::records(n);
        ASSERT_EQ(n, 3u);  // getenv, sysconf, getpwuid_r
        EXPECT_EQ(records[2].call, Call::Getpwuid_r);
        EXPECT_EQ(records[2].amount, 512u);
    }
}

// Only an unset variable leads to `/tmp`. An empty one is a value like any other and gives the
// empty path, and bytes that are not UTF-8 pass through unchanged.
TEST(TempDirTest, TmpdirEvenWhenEmptyElseTmp) {
    SavedVars saved({"TMPDIR"});
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(bytes_of(temp_dir()), "");
    ::setenv("TMPDIR", "/var/x\xFF", 1);
    EXPECT_EQ(bytes_of(temp_dir()), "/var/x\xFF");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(bytes_of(temp_dir()), "/tmp");
}

std::string read_self_exe() {
    std::vector<char> buffer(PATH_MAX + 1);
    // `readlink` writes no terminator, so the string is built from the returned length. A failure
    // gives the empty string, which the callers treat as having no reference.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    return n < 0 ? std::string() : std::string(buffer.data(), static_cast<std::size_t>(n));
}

TEST(CurrentExeTest, MatchesTheKernelsLink) {
    const std::string expected = read_self_exe();
    ASSERT_FALSE(expected.empty());
    io::Result<path::PathBuf> exe = current_exe();
    ASSERT_TRUE(exe.is_ok());
    EXPECT_EQ(bytes_of(exe.value()), expected);

    // A size query that learns nothing fails with the read's error.
    fault::Scope scope;
    fault::fail(Call::Readlink, ENOENT);
    io::Result<path::PathBuf> failed = current_exe();
    ASSERT_TRUE(failed.is_err());
    EXPECT_EQ(failed.error().raw_os_error(), Option<i32>(Some(ENOENT)));
}

TEST(CurrentExeTest, TheStandInKeepsTheSizeQueryContract) {
    namespace compat = sys::unix::compat;
    const std::string expected = read_self_exe();
    // The size counts the terminator: a path of 20 bytes needs 21.
    const u32 needed = static_cast<u32>(expected.size() + 1);
    u32 size = 0;
    EXPECT_EQ(compat::_NSGetExecutablePath(nullptr, &size), -1);
    EXPECT_EQ(size, needed);
    // The filler and the 8 spare bytes make a missing terminator visible, since the string read
    // back would then go on with '#'.
    std::vector<char> buffer(needed + 8, '#');
    // `needed - 1` has room for the whole path but not for its terminator, so it still counts as
    // too small. `size` is set again each time, because a failed call overwrites it with the
    // needed size.
    for (u32 given : {u32{1}, needed - 1}) {
        size = given;
        EXPECT_EQ(compat::_NSGetExecutablePath(buffer.data(), &size), -1);
        EXPECT_EQ(size, needed);
    }
    for (u32 given : {needed, needed + 8}) {
        size = given;
        std::fill(buffer.begin(), buffer.end(), '#');
        EXPECT_EQ(compat::_NSGetExecutablePath(buffer.data(), &size), 0);
        // A successful call leaves the size as the caller gave it and does not lower it to the
        // length used.
        EXPECT_EQ(size, given);
        EXPECT_EQ(std::string(buffer.data()), expected);
    }
}

// ---------------------------------------------------------------------------
// Arguments

// The reference: the kernel's copy of the argument strings, without the
// options the test framework consumed (it moves the vector's null terminator
// down over them, leaving the count as it was).
std::vector<std::string> reference_args() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    for (std::size_t start = 0; start < all.size();) {
        // The kernel ends every argument with a 0 byte, so two in a row stand for an empty
        // argument, which is kept.
        const std::size_t end = all.find('\0', start);
        const std::string arg = all.substr(start, end - start);
        // The first entry is the program's name and stays whatever it looks like. Only later
        // entries can be options of the test framework.
        if (out.empty() || arg.rfind("--gtest_", 0) != 0) out.push_back(arg);
        start = end + 1;
    }
    return out;
}

TEST(ArgsTest, MatchTheKernelsCopyFromBothEnds) {
    const std::vector<std::string> expected = reference_args();
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> front;
    for (ffi::OsString& a : args_os()) front.push_back(bytes_of(a));
    EXPECT_EQ(front, expected);
    // Alternate ends, with the exact length at every step.
    ArgsOs both = args_os();
    // The arguments not yet taken are those from `lo` up to but not including `hi`. With three of
    // them the order is index 0, 2, 1, and both ends report none once the bounds meet.
    std::size_t lo = 0, hi = expected.size();
    for (bool from_front = true; lo < hi; from_front = !from_front) {
        ffi::OsString a = from_front ? both.next().unwrap() : both.next_back().unwrap();
        EXPECT_EQ(bytes_of(a), from_front ? expected[lo++] : expected[--hi]);
        EXPECT_EQ(both.len(), hi - lo);
        EXPECT_EQ(both.size_hint(), iter::exact_size(hi - lo));
    }
    EXPECT_TRUE(both.next().is_none());
    EXPECT_TRUE(both.next_back().is_none());
    Args text = args();
    EXPECT_EQ(bytes_of(text.next_back().unwrap().as_bytes()), expected.back());
    EXPECT_EQ(text.len(), expected.size() - 1);
}

// Puts the loader's count and vector back when the test ends.
class SavedArgumentVector {
public:
    // Both functions return pointers to the stored values, so the tests can overwrite them in
    // place and the destructor can write the saved ones back through the same pointers.
    SavedArgumentVector() : count_(*sys::unix::compat::_NSGetArgc()), vector_(*sys::unix::compat::_NSGetArgv()) {}
    ~SavedArgumentVector() {
        *sys::unix::compat::_NSGetArgc() = count_;
        *sys::unix::compat::_NSGetArgv() = vector_;
    }

private:
    int count_;
    char** vector_;
};

TEST(ArgsTest, ReadAtEachCallAndEndedByANullEntryOrANullVector) {
    SavedArgumentVector saved;
    // Arrays and not pointers to literals, because the first string is modified at the end of the
    // test.
    char a[] = "a", b[] = "\xFF", c[] = "";
    // The entry after the null must never show up, even when the count of 5 covers it.
    char* vector[] = {a, b, c, nullptr, a};
    struct Case {
        int count;
        char** vector;
        std::vector<std::string> expected;
    };
    // The list ends at the count or at the first null entry, whichever comes first. A zero or
    // negative count and a null vector all give no arguments.
    const Case cases[] = {
        {3, vector, {"a", "\xFF", ""}},
        {2, vector, {"a", "\xFF"}},
        {5, vector, {"a", "\xFF", ""}},  // shortened in place: ends at the null entry
        {0, vector, {}},
        {-1, vector, {}},
        {2, nullptr, {}},
    };
    for (const Case& k : cases) {
        *sys::unix::compat::_NSGetArgc() = k.count;
        *sys::unix::compat::_NSGetArgv() = k.vector;
        std::vector<std::string> got;
        ArgsOs it = args_os();
        EXPECT_EQ(it.len(), k.expected.size());
        for (ffi::OsString& arg : it) got.push_back(bytes_of(arg));
        EXPECT_EQ(got, k.expected) << k.count;
    }
    // Copies: changing the strings afterwards changes nothing taken before.
    *sys::unix::compat::_NSGetArgc() = 1;
    *sys::unix::compat::_NSGetArgv() = vector;
    // The strings are copied when `args_os` is called, so `before` keeps `a`, while a call after
    // the change reads `z`.
    ArgsOs before = args_os();
    a[0] = 'z';
    EXPECT_EQ(bytes_of(before.next().unwrap()), "a");
    EXPECT_EQ(bytes_of(args_os().next().unwrap()), "z");
}

TEST(ArgsTest, DebugShowsTheArgumentsNotYetTaken) {
    Vec<ffi::OsString> items;
    for (const char* s : {"prog", "\xFF", "-v"}) items.push(ffi::OsString(os(std::string(s))));
    ArgsOs a{sys::unix::args::Args(static_cast<Vec<ffi::OsString>&&>(items))};
    EXPECT_EQ(render<"{:?}">(a), "ArgsOs { inner: [\"prog\", \"\\xFF\", \"-v\"] }");
    (void)a.next();
    (void)a.next_back();
    EXPECT_EQ(render<"{:?}">(a), "ArgsOs { inner: [\"\\xFF\"] }");
    // Converting to `Args` keeps the position, so only the middle argument is left. Debug prints
    // it escaped even though it is not Unicode, because the check is made when an argument is
    // taken.
    Args t{static_cast<ArgsOs&&>(a)};
    EXPECT_EQ(render<"{:?}">(t), "Args { inner: [\"\\xFF\"] }");
}

// ---------------------------------------------------------------------------
// The helper program

using test::ProbeRun;

ProbeRun run_probe(const std::string& program, const std::vector<std::string>& argv,
                   const std::vector<std::string>& envp) {
    // Both output streams end up in one text, so a test can look for the helper's report and for
    // its panic message in the same place.
    return test::run_probe(program, argv, envp, test::Captured::Both);
}

// The exit status has a meaning only when the process exited by itself, so that is tested first.
bool exited_cleanly(const ProbeRun& run) { return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0; }

// Lines of the report that start with `prefix`, in order.
std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline still counts.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // The prefix has to stand at the very start of the line. Asking for `len=` therefore finds
        // the total but not the `front=` lines, which hold a length further on.
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
        start = end + 1;
    }
    return out;
}

TEST(EnvProbeTest, SeesArgumentsAndEntriesExactlyAsGiven) {
    const std::string probe = QUON_ENV_PROBE;
    const std::vector<std::string> argv = {probe, "report", "x", "\xFF\xFE", "", "last"};
    const std::vector<std::string> envp = {"=a=b", "NOEQUALS", "", "=", "==", "BAD=\xC3(",
                                           "HOME=", "TMPDIR=", "K=v=w"};
    const ProbeRun run = run_probe(probe, argv, envp);
    ASSERT_EQ(run.failure, "");
    ASSERT_TRUE(exited_cleanly(run)) << run.output;
    // The arguments from alternate ends, the length exact after each.
    const std::vector<std::string> args = lines_with(run.output, "front=");
    const std::vector<std::string> back = lines_with(run.output, "back=");
    EXPECT_EQ(lines_with(run.output, "len="), std::vector<std::string>{"len=6"});
    EXPECT_EQ(args, (std::vector<std::string>{"front=" + hex(probe) + " len=5", "front=" + hex("report") + " len=3",
                                              "front=" + hex("x") + " len=1"}));
    EXPECT_EQ(back, (std::vector<std::string>{"back=" + hex("last") + " len=4", "back= len=2",
                                              "back=" + hex("\xFF\xFE") + " len=0"}));
    // "=a=b" is the name "=a" with the value "b"; "==" the name "="; entries
    // without '=' after their first byte, and the empty one, are skipped.
    EXPECT_EQ(lines_with(run.output, "var "),
              (std::vector<std::string>{"var " + hex("=a") + "=" + hex("b"), "var " + hex("=") + "=",
                                        "var " + hex("BAD") + "=" + hex("\xC3("), "var " + hex("HOME") + "=",
                                        "var " + hex("TMPDIR") + "=", "var " + hex("K") + "=" + hex("v=w")}));
    EXPECT_EQ(lines_with(run.output, "text "),
              (std::vector<std::string>{"text HOME ok=", "text TMPDIR ok=", "text BAD NotUnicode=" + hex("\xC3(")}));
    // An empty HOME and an empty TMPDIR are the empty paths, and the password
    // database is never asked.
    EXPECT_EQ(lines_with(run.output, "home"), std::vector<std::string>{"home="});
    EXPECT_EQ(lines_with(run.output, "pw_lookups="), std::vector<std::string>{"pw_lookups=0"});
    EXPECT_EQ(lines_with(run.output, "temp="), std::vector<std::string>{"temp="});
}

TEST(EnvProbeTest, UnsetHomeAndTmpdirFallBack) {
    const std::string probe = QUON_ENV_PROBE;
    // The helper runs as the same user, so the entry looked up here is the one it should find.
    // Without an entry it has to report none.
    const std::optional<std::string> home = reference_home();
    struct Case {
        std::vector<std::string> envp;
        std::string home_line, lookups_line, temp_line;
    };
    const Case cases[] = {
        {{}, home ? "home=" + hex(*home) : "home none", "pw_lookups=1", "temp=" + hex("/tmp")},
        {{"HOME=/h", "TMPDIR=/t"}, "home=" + hex("/h"), "pw_lookups=0", "temp=" + hex("/t")},
    };
    for (const Case& c : cases) {
        const ProbeRun run = run_probe(probe, {probe, "report"}, c.envp);
        ASSERT_EQ(run.failure, "");
        ASSERT_TRUE(exited_cleanly(run)) << run.output;
        EXPECT_EQ(lines_with(run.output, "home"), std::vector<std::string>{c.home_line});
        EXPECT_EQ(lines_with(run.output, "pw_lookups="), std::vector<std::string>{c.lookups_line});
        EXPECT_EQ(lines_with(run.output, "temp="), std::vector<std::string>{c.temp_line});
    }
}

TEST(EnvProbeTest, TextThatIsNotUnicodePanicsOnlyWhenReached) {
    const std::string probe = QUON_ENV_PROBE;
    const std::string unwrap = "panicked at 'called `Result::unwrap()` on an `Err` value: ";
    struct Case {
        std::vector<std::string> argv, envp;
        // `printed` is what comes out before the bad item, `bytes_debug` is how the panic shows
        // that item, and `never` is a later item that must not be reached.
        std::string printed, bytes_debug, never;
    };
    // The bad text is an argument in the first row, a variable's value in the second and a
    // variable's name in the third. Items are converted one at a time, so those before it are
    // still printed.
    const Case cases[] = {
        {{probe, "args", "ok", "\xFF", "never"}, {}, probe + "\nargs\nok\n", "\"\\xFF\"", "never"},
        {{probe, "vars"}, {"A=1", "B=\xFF", "NEVER=3"}, "A\n", "\"\\xFF\"", "NEVER"},
        {{probe, "vars"}, {"A=1", "\xFE\xC3=1", "NEVER=3"}, "A\n", "\"\\xFE\\xC3\"", "NEVER"},
    };
    for (const Case& c : cases) {
        const ProbeRun run = run_probe(probe, c.argv, c.envp);
        ASSERT_EQ(run.failure, "");
        EXPECT_FALSE(exited_cleanly(run)) << run.output;
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // output begins with the expected items.
        EXPECT_EQ(run.output.rfind(c.printed, 0), 0u) << run.output;
        EXPECT_NE(run.output.find(unwrap + c.bytes_debug + "'"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(c.never), std::string::npos) << run.output;
    }
}

TEST(EnvProbeTest, CurrentExeOfACopyInADeepDirectory) {
    LongDirectory dir(600);
    ASSERT_FALSE(dir.path().empty());
    const std::string copy = dir.path() + "/probe";
    std::filesystem::copy_file(QUON_ENV_PROBE, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    // The argument vector starts with an unrelated name, so a result built from the first argument
    // could not match the path of the copy.
    const ProbeRun run = run_probe(copy, {"whatever-name", "exe"}, {});
    // A temporary directory mounted without execute permission makes the start itself fail. That
    // says nothing about `current_exe`, so the test is skipped.
    if (run.failure.rfind("spawn", 0) == 0) GTEST_SKIP() << "the temporary directory does not allow " << run.failure;
    ASSERT_EQ(run.failure, "");
    ASSERT_TRUE(exited_cleanly(run)) << run.output;
    EXPECT_EQ(run.output, "exe=" + hex(copy) + "\n");
}

}  // namespace
}  // namespace quon::env
