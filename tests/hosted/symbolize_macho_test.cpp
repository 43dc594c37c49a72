// The Mach-O path: the reader on fixtures built with the tests (companion
// bundles, debug maps into object files and archive members, fat files, the
// symbol table), lookups through a replaced image list, the four-entry
// cache, small hand-built files for each malformation, and damaged copies.
// File and line are checked against llvm-symbolizer-14 on the same bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hosted/symbolize/context.hpp"
#include "hosted/symbolize/libraries.hpp"
#include "hosted/symbolize/macho.hpp"
#include "hosted/symbolize/macho_archive.hpp"
#include "hosted/symbolize/resolve.hpp"
#include "hosted/sys/unix/compat/dyld_images.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/long_tests.hpp"

namespace quon {
namespace {

using sys::unix::compat::ImageForTesting;
namespace macho = symbolize::macho;

// Checks address lookups in Mach-O images against what the LLVM tools print for the same files. A
// fixture test takes stated addresses from nm(), installs an ImageList, looks up each address plus
// SLIDE, and compares the result with the place from reference(). The hand-built tests lay out
// headers, files and archives field by field with HeaderBuilder, FileBuilder and small lambdas, so
// they need no fixtures. The damage tests spoil a Scratch directory or copies in memory and ask
// that each call returns. lookup() takes no image list as an argument, so an ImageList must stay
// alive while its lookups run.
const std::string FIXTURES = QUON_MACHO_FIXTURES;

// Locally a missing tool skips the fixture tests; in CI it fails them.
#define REQUIRE_FIXTURES()                                                              \
    do {                                                                                \
        std::ifstream status(FIXTURES + "/status");                                     \
        std::string state;                                                              \
        std::getline(status, state);                                                    \
        if (state != "ok") {                                                            \
            const std::string why = "Mach-O fixtures not built: " +                     \
                                    (state.empty() ? std::string("no status") : state); \
            if (std::getenv("CI") != nullptr) FAIL() << why;                            \
            GTEST_SKIP() << why;                                                        \
        }                                                                               \
    } while (0)

// A file that cannot be opened gives an empty vector rather than an error, because the iterator
// over an unopened stream is already at its end. Callers that need the bytes have to check for
// that themselves.
std::vector<u8> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `len` is separate from the vector's size so that a test can write just the first part of a file.
// It must not exceed bytes.size(). The file is truncated and rewritten under the same path, so
// whatever it held before is gone.
void write_file(const std::string& path, const std::vector<u8>& bytes, usize len) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(len));
}

std::string text(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }
// A view, not a copy: a temporary string passed here lives only to the end of the full expression,
// so the result must be used within it. The length comes from size(), so zero bytes inside the
// string are kept, which the symbol-table and archive tests depend on.
Slice<const u8> bytes(const std::string& s) { return Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }
Slice<const u8> bytes(const std::vector<u8>& v) { return Slice<const u8>(v.data(), v.size()); }

// A command that cannot be started and one that prints nothing both give an empty string, and the
// exit status is dropped. nm() then returns an empty map and reference() an empty Place, so a
// failing tool shows up as a failed check in the calling test.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
    return out;
}

// Defined symbols by name, as llvm-nm-14 lists them.
std::map<std::string, u64> nm(const std::string& file) {
    std::map<std::string, u64> out;
    const std::string listing = run("llvm-nm-14 --defined-only --arch=x86_64 '" + file + "' 2>/dev/null");
    usize at = 0;
    while (at < listing.size()) {
        // On a last line without a newline, `end` is npos; substr() clamps the oversized count to
        // the end of the text, and the next statement then ends the loop.
        const usize end = listing.find('\n', at);
        const std::string line = listing.substr(at, end - at);
        at = end == std::string::npos ? listing.size() : end + 1;
        unsigned long long address = 0;
        char type = 0;
        char name[512];
        // A line must have all three fields to count: "0000000100003f50 T _main" stores
        // 0x100003f50 under "_main", while a heading or a blank line is skipped. The width 511
        // leaves room for the terminating zero in `name`. If a name is listed twice, the later
        // address wins.
        if (std::sscanf(line.c_str(), "%llx %c %511s", &address, &type, name) == 3) out[name] = address;
    }
    return out;
}

struct Place {
    std::string file;
    u32 line = 0;
    bool operator==(const Place&) const = default;
};

// llvm-symbolizer-14's file and line for `address` in `file` (line 0 when it
// has none).
Place reference(const std::string& file, u64 address) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(address));
    const std::string out = run("llvm-symbolizer-14 --default-arch=x86_64 --obj='" + file + "' " + hex + " 2>/dev/null");
    // The tool prints a function name on one line and "file:line:column" on the next, with the
    // innermost inlined frame first. Only that first pair is read, which is why tests compare it
    // with found.front().
    const usize nl = out.find('\n');
    if (nl == std::string::npos) return {};
    std::string where = out.substr(nl + 1, out.find('\n', nl + 1) - nl - 1);
    const usize col = where.rfind(':');
    const usize line = col == std::string::npos ? std::string::npos : where.rfind(':', col - 1);
    if (line == std::string::npos) return {};
    return Place{where.substr(0, line), static_cast<u32>(std::strtoul(where.substr(line + 1, col - line - 1).c_str(), nullptr, 10))};
}

struct Found {
    std::string name;  // "" when the symbol has none
    // Set only when the symbol came with both a file name and a line; `place` keeps its defaults
    // otherwise and should not be read.
    bool located = false;
    Place place;
};

struct Collected final : symbolize::SymbolSink {
    void symbol(const symbolize::Symbol& s) override {
        // text() copies the name and the file into strings, so the collected results do not depend
        // on the slices once the callback has returned. The order of the callbacks is kept: tests
        // read the innermost place from the front and the enclosing function's name from the back.
        Found f;
        if (s.name.is_some()) f.name = text(s.name.value());
        if (s.filename.is_some() && s.lineno.is_some()) {
            f.located = true;
            f.place = Place{text(s.filename.value()), s.lineno.value()};
        }
        found.push_back(f);
    }
    std::vector<Found> found;
};

// The reference's place for a located symbol. Line 0 marks code that
// belongs to no source line: the reader gives no location there.
void expect_place(const Found& found, const Place& reference) {
    if (reference.line == 0) {
        EXPECT_FALSE(found.located) << found.place.file << ":" << found.place.line;
        return;
    }
    // An ASSERT inside a helper returns from the helper alone, so the calling test records the
    // failure and carries on with its next check.
    ASSERT_TRUE(found.located);
    EXPECT_EQ(found.place, reference);
}

std::vector<Found> lookup(usize address) {
    Collected c;
    symbolize::resolve(address + 1, c);  // a return address: the byte before is looked up
    return c.found;
}

// A symbol-table name, or the same name as the debugging information may
// spell it (without the leading underscore).
bool names_function(const std::string& found, const std::string& symbol) {
    // For the symbol "_main" both "_main" and "main" are accepted. The size check keeps a symbol
    // named just "_" from matching a result that has no name at all.
    return found == symbol || (symbol.size() > 1 && symbol[0] == '_' && found == symbol.substr(1));
}

// The header and load commands of a Mach-O file, as the loader would have
// them in memory: exactly that many bytes, so that a read past them is
// caught by the sanitizers.
std::vector<u8> loaded_header(const std::vector<u8>& file) {
    // Too short to hold a 64-bit header, so there is no size field to read at offset 20; the bytes
    // are passed on as they are. Damaged copies can get here.
    if (file.size() < 32) return file;
    u32 sizeofcmds = 0;
    std::memcpy(&sizeofcmds, file.data() + 20, 4);
    const usize len = 32 + static_cast<usize>(sizeofcmds);
    // The length is 32 header bytes plus the stated size of the commands, so a sizeofcmds of 0x500
    // gives 32 + 1280 = 1312 bytes. A damaged size can state more than the file holds, and the
    // copy then stops at the end of the file.
    return std::vector<u8>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(len < file.size() ? len : file.size()));
}

// Replaces the loader's image list for the scope, and empties the cache on
// both ends.
class ImageList {
public:
    // Owns the name and the header bytes, since ImageForTesting is given only pointers to them.
    struct Entry {
        std::string name;
        std::vector<u8> header;
        isize slide;
    };
    explicit ImageList(std::vector<Entry> entries) : entries_(std::move(entries)) {
        // The pointers are taken after the entries have reached their final place in the member.
        // Changing or moving entries_ later would leave images_ pointing at freed memory, and a
        // short name's c_str() would go stale even on a plain string move.
        for (const Entry& e : entries_) images_.push_back(ImageForTesting{e.name.c_str(), e.header.data(), e.header.size(), e.slide});
        sys::unix::compat::replace_images_for_testing(Slice<const ImageForTesting>(images_.data(), images_.size()));
        symbolize::reset_cache_for_testing();
    }
    ~ImageList() {
        // The replaced list is withdrawn in the destructor's body, which runs before the members
        // are destroyed, so the strings and headers it points to are still alive at that moment.
        // The cache is emptied too, so the next test cannot be answered from this one's images.
        sys::unix::compat::replace_images_for_testing({});
        symbolize::reset_cache_for_testing();
    }

private:
    std::vector<Entry> entries_;
    std::vector<ImageForTesting> images_;
};

// The distance between an address as the file states it and the address in memory. nm() gives
// stated addresses, so every lookup of a real symbol adds it: 0x100003f50 is looked up as
// 0x103003f50. As it is not zero, mixing up the two kinds of address makes a lookup miss.
constexpr isize SLIDE = 0x3000000;

// The file that lookups open and the file the loaded header is taken from can differ, which the
// fat-file tests use. Returning the temporary directly builds the ImageList in the caller's
// variable, with no copy or move, so its destructor runs once and its internal pointers stay
// valid.
ImageList one_image(const std::string& path, const std::string& header_from) {
    return ImageList({{path, loaded_header(read_file(header_from)), SLIDE}});
}

// Where a debug-map function's code sits in its object file: the reference
// for an address in the linked program.
struct Origin {
    std::string object;  // a file llvm-symbolizer can read
    std::string symbol;
};

// Spelled as the symbol table has them, with the leading underscore, because they serve as keys
// into the map from nm().
const std::vector<std::string> FUNCTIONS = {"_a_func", "_main", "_b_func", "_b_other", "_c_func"};

// --- The companion bundle ---------------------------------------------------

TEST(SymbolizeMacho, BundleBesideTheImageGivesFileAndLine) {
    // The macro has to stand in the test's own body: FAIL and GTEST_SKIP work by returning from
    // the function they appear in, so inside a helper they would not end the test.
    REQUIRE_FIXTURES();
    const std::string prog = FIXTURES + "/dsym/prog";
    const std::map<std::string, u64> syms = nm(prog);
    ImageList images = one_image(prog, prog);
    for (const std::string& f : FUNCTIONS) {
        ASSERT_EQ(syms.count(f), 1u) << f;
        // Offset 0 is the function's very first byte. lookup() passes the address plus one and the
        // resolver steps back by one, so the entry point must not slip into the function before
        // it.
        for (const u64 offset : {u64{0}, u64{5}}) {
            const u64 stated = syms.at(f) + offset;
            const std::vector<Found> found = lookup(static_cast<usize>(stated + SLIDE));
            ASSERT_FALSE(found.empty()) << f << "+" << offset;
            // The objects are gone: only the bundle can give a location.
            expect_place(found.front(), reference(prog, stated));
            EXPECT_TRUE(names_function(found.back().name, f)) << found.back().name << " for " << f;
        }
    }
}

// The UUIDs are first shown to differ, so that the rest really tests a mismatch. With the bundle
// refused, an answer can come only from the symbol table: one symbol, no location, and the name
// with its underscore, which is why it is compared exactly and not through names_function().
TEST(SymbolizeMacho, BundleOfAnotherBuildIsIgnored) {
    REQUIRE_FIXTURES();
    const std::string prog = FIXTURES + "/other/prog";
    const std::vector<u8> image = read_file(prog);
    const std::vector<u8> bundle = read_file(prog + ".dSYM/Contents/Resources/DWARF/prog");
    Option<macho::Image> a = macho::find_header(bytes(image));
    Option<macho::Image> b = macho::find_header(bytes(bundle));
    ASSERT_TRUE(a.is_some() && b.is_some());
    ASSERT_TRUE(macho::uuid(a.value()).is_some() && macho::uuid(b.value()).is_some());
    ASSERT_NE(text(macho::uuid(a.value()).value()), text(macho::uuid(b.value()).value()));

    const std::map<std::string, u64> syms = nm(prog);
    ImageList images = one_image(prog, prog);
    for (const std::string& f : FUNCTIONS) {
        const std::vector<Found> found = lookup(static_cast<usize>(syms.at(f) + 3 + SLIDE));
        ASSERT_EQ(found.size(), 1u) << f;
        EXPECT_FALSE(found[0].located) << f << " at " << found[0].place.file;
        EXPECT_EQ(found[0].name, f);
    }
}

// --- The debug map ----------------------------------------------------------

struct DebugMapCase {
    const char* image;
    const char* archive_member;  // the object llvm-symbolizer reads for b.o
};

TEST(SymbolizeMacho, DebugMapIntoObjectFilesAndArchiveMembers) {
    REQUIRE_FIXTURES();
    const DebugMapCase cases[] = {
        {"map_gnu/prog", "obj/b.o"},      // common archive: "b.o/"
        {"map_darwin/prog", "obj/b.o"},   // "#1/N" names
        {"map_paren/prog", "obj/b.o"},    // the archive's directory holds "("
    };
    // Both b functions are linked from an archive, but the reference is read from the separate
    // obj/b.o, as llvm-symbolizer is given a plain object file here.
    const std::map<std::string, Origin> origins = {
        {"_a_func", {"obj/a.o", "_a_func"}}, {"_main", {"obj/a.o", "_main"}},   {"_c_func", {"obj/c.o", "_c_func"}},
        {"_b_func", {"obj/b.o", "_b_func"}}, {"_b_other", {"obj/b.o", "_b_other"}},
    };
    for (const DebugMapCase& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string prog = FIXTURES + "/" + c.image;
        const std::map<std::string, u64> syms = nm(prog);
        ImageList images = one_image(prog, prog);
        for (const auto& [function, origin] : origins) {
            const std::string object = FIXTURES + "/" + origin.object;
            // A function has different addresses in the object and in the linked program, but the
            // distance from its start is the same in both. If _b_func is at 0x40 in the object and
            // 0x100003f80 in the program, the lookup of 0x100003f89 is compared with the reference
            // for 0x49.
            const u64 in_object = nm(object).at(origin.symbol);
            for (const u64 offset : {u64{1}, u64{9}}) {
                const std::vector<Found> found = lookup(static_cast<usize>(syms.at(function) + offset + SLIDE));
                ASSERT_FALSE(found.empty()) << function;
                SCOPED_TRACE(function + "+" + std::to_string(offset));
                expect_place(found.front(), reference(object, in_object + offset));
                EXPECT_TRUE(names_function(found.back().name, function)) << found.back().name;
            }
        }
    }
}

// An object file that cannot be opened is not tried again for that image.
TEST(SymbolizeMacho, FailedObjectFileIsNotRetried) {
    REQUIRE_FIXTURES();
    const std::string lib = FIXTURES + "/dylib/liba.dylib";
    const std::map<std::string, u64> syms = nm(lib);
    ImageList images = one_image(lib, lib);
    sys::unix::fault::Scope scope;
    sys::unix::fault::record();
    // One symbol still comes back although the object is missing: the name from the library's own
    // symbol table.
    EXPECT_EQ(lookup(static_cast<usize>(syms.at("_a_func") + 4 + SLIDE)).size(), 1u);
    EXPECT_GE(sys::unix::fault::count_of(sys::unix::fault::Call::Open), 2u);  // the library, then its gone object
    // Starts a new count; without it the opens of the first lookup would still be included and the
    // zero below could not hold. The second address lies in the same function, so it leads to the
    // same missing object.
    sys::unix::fault::record();
    EXPECT_EQ(lookup(static_cast<usize>(syms.at("_a_func") + 6 + SLIDE)).size(), 1u);
    // Zero covers two things at once: the library is answered from the cache, and the failed open
    // of its object is remembered.
    EXPECT_EQ(sys::unix::fault::count_of(sys::unix::fault::Call::Open), 0u);
}

// --- Fat files --------------------------------------------------------------

TEST(SymbolizeMacho, FatFileIsReadThroughItsX86Slice) {
    REQUIRE_FIXTURES();
    const std::string fat = FIXTURES + "/fat/prog_fat";
    const std::string thin = FIXTURES + "/map_gnu/prog";
    const std::vector<u8> fat_bytes = read_file(fat);
    const std::vector<u8> thin_bytes = read_file(thin);
    // The image's data is the slice and not the whole fat file, so offsets stored in the slice's
    // headers count from the slice's own start. Comparing it byte for byte with the thin program
    // checks both where it begins and how long it is.
    Option<macho::Image> slice = macho::find_header(bytes(fat_bytes));
    ASSERT_TRUE(slice.is_some());
    EXPECT_EQ(slice.value().header.cputype, macho::CPU_TYPE_X86_64);
    ASSERT_EQ(slice.value().data.len(), thin_bytes.size());
    EXPECT_EQ(std::memcmp(slice.value().data.data(), thin_bytes.data(), thin_bytes.size()), 0);

    const std::map<std::string, u64> syms = nm(thin);
    const u64 b_in_object = nm(FIXTURES + "/obj/b.o").at("_b_func");
    ImageList images = one_image(fat, thin);  // the loaded header is the slice's
    const std::vector<Found> found = lookup(static_cast<usize>(syms.at("_b_func") + 6 + SLIDE));
    ASSERT_FALSE(found.empty());
    ASSERT_TRUE(found.front().located);
    EXPECT_EQ(found.front().place, reference(FIXTURES + "/obj/b.o", b_in_object + 6));
}

// A fat file with no x86-64 entry is refused as a whole, while a thin ARM file is still accepted
// by find_header(). The lookup uses the real address of _main, so its empty result comes from the
// file having no usable slice and not from an address outside the image.
TEST(SymbolizeMacho, FatFileWithoutX86GivesNothing) {
    REQUIRE_FIXTURES();
    const std::string fat = FIXTURES + "/fat/prog_armonly";
    EXPECT_TRUE(macho::find_header(bytes(read_file(fat))).is_none());
    const std::string arm = FIXTURES + "/fat/prog_arm";
    // Kept in a variable because the image and the object parsed from it refer to these bytes for
    // the rest of the test, unlike the temporary above, which is used up in one expression.
    const std::vector<u8> arm_bytes = read_file(arm);
    Option<macho::Image> thin = macho::find_header(bytes(arm_bytes));
    ASSERT_TRUE(thin.is_some());  // a thin file of any machine is its own image
    Option<macho::Object> object = macho::Object::parse(thin.value());
    ASSERT_TRUE(object.is_some());
    u64 main_address = 0;
    for (const macho::Symbol& s : object.value().symbols())
        if (text(s.name) == "_main") main_address = s.address;
    ASSERT_NE(main_address, 0u);
    ImageList images = one_image(fat, arm);
    EXPECT_TRUE(lookup(static_cast<usize>(main_address + 4 + SLIDE)).empty());
}

// --- The symbol table -------------------------------------------------------

TEST(SymbolizeMacho, SymbolTableGivesTheLowerEntryAndNothingBelowTheFirst) {
    REQUIRE_FIXTURES();
    const std::string lib = FIXTURES + "/dylib/liba.dylib";
    const std::map<std::string, u64> syms = nm(lib);
    const u64 a = syms.at("_a_func");
    const u64 main = syms.at("_main");
    const u64 c = syms.at("_c_func");
    // The cases below take _a_func to be the lower of the two, with its range ending where _main
    // begins. If the linker laid them out the other way round, the expected names would be wrong.
    ASSERT_LT(a, main);
    ImageList images = one_image(lib, lib);
    struct Case {
        u64 stated;
        const char* name;  // null: nothing
    };
    // The byte just before _main still belongs to _a_func, and the comparison keeps that address
    // from falling below _a_func. One byte below _a_func there is no lower symbol, so nothing may
    // be returned, not even the nearest one above.
    const Case cases[] = {
        {a, "_a_func"}, {a + 7, "_a_func"}, {main - 1 > a ? main - 1 : a, "_a_func"}, {main, "_main"},
        {c + 2, "_c_func"}, {a - 1, nullptr}, {0x100, nullptr},
    };
    for (const Case& k : cases) {
        const std::vector<Found> found = lookup(static_cast<usize>(k.stated + SLIDE));
        if (k.name == nullptr) {
            EXPECT_TRUE(found.empty()) << std::hex << k.stated << " gave " << found[0].name;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << std::hex << k.stated;
        EXPECT_EQ(found[0].name, k.name) << std::hex << k.stated;
        EXPECT_FALSE(found[0].located);
    }
}

// --- The cache --------------------------------------------------------------

TEST(SymbolizeMacho, FourEntryCacheEvictsTheLeastRecentlyUsed) {
    REQUIRE_FIXTURES();
    const std::string lib = FIXTURES + "/dylib/liba.dylib";
    const std::map<std::string, u64> syms = nm(lib);
    const std::vector<u8> header = loaded_header(read_file(lib));
    // Five copies of one library are placed 4 GiB apart so that their address ranges do not
    // overlap. With _main stated at 0xf50, image 3 is asked at 0x300000f52 and image 4 at
    // 0x400000f52.
    constexpr isize APART = 0x100000000;
    std::vector<ImageList::Entry> entries;
    // All five entries share one path and one header and differ only in their slide. The cache
    // must therefore tell images apart by more than their file, or the second lookup would already
    // count as a hit.
    for (isize i = 1; i <= 5; ++i) entries.push_back({lib, header, i * APART});
    ImageList images(std::move(entries));
    // Whether looking up image `i` (1 to 5) mapped its file again.
    auto opened = [&](isize i) {
        sys::unix::fault::Scope scope;
        // A fresh count for this one lookup. A hit maps nothing; a miss maps the library again, so
        // a count other than zero means the image was not in the cache.
        sys::unix::fault::record();
        const std::vector<Found> found = lookup(static_cast<usize>(syms.at("_main") + 2 + i * APART));
        EXPECT_EQ(found.size(), 1u);
        if (!found.empty()) { EXPECT_EQ(found[0].name, "_main"); }
        return sys::unix::fault::count_of(sys::unix::fault::Call::Mmap) != 0;
    };
    // Cache contents after each step, most recent first.
    EXPECT_TRUE(opened(1));   // 1
    EXPECT_TRUE(opened(2));   // 2 1
    EXPECT_TRUE(opened(3));   // 3 2 1
    EXPECT_TRUE(opened(4));   // 4 3 2 1
    EXPECT_FALSE(opened(1));  // 1 4 3 2: a hit moves to the front
    EXPECT_TRUE(opened(5));   // 5 1 4 3: 2 was the least recently used
    EXPECT_FALSE(opened(1));  // 1 5 4 3
    EXPECT_FALSE(opened(3));  // 3 1 5 4
    EXPECT_FALSE(opened(4));  // 4 3 1 5
    EXPECT_TRUE(opened(2));   // 2 4 3 1
    EXPECT_TRUE(opened(5));   // 5 2 4 3
    // Bringing back image 5 pushed out image 1, the last of 2 4 3 1, so 3 must still be there.
    // Each call reorders the cache, so adding or removing a step above changes what the later ones
    // should return.
    EXPECT_FALSE(opened(3));
}

// --- The image list ---------------------------------------------------------

// A hand-built header with the given load commands.
struct HeaderBuilder {
    // Has to be chosen before segment() is called: it decides the layout of each segment command
    // as well as the size and magic of the header, and the two must agree.
    bool wide = true;
    // Written to the header only when override_ncmds is set, so that zero stays usable as a
    // deliberate count.
    u32 ncmds_override = 0;
    bool override_ncmds = false;
    // Added to the true total in the header field alone. The command bytes do not change, so any
    // value but zero makes the header misstate how much follows it.
    i64 sizeofcmds_delta = 0;
    std::vector<std::vector<u8>> commands;

    // Grows the buffer with zeros when the field lies past its end, so callers can write fields in
    // any order. The value is stored in the host's byte order.
    static void put32(std::vector<u8>& v, usize at, u32 x) {
        if (v.size() < at + 4) v.resize(at + 4);
        std::memcpy(v.data() + at, &x, 4);
    }
    static void put64(std::vector<u8>& v, usize at, u64 x) {
        if (v.size() < at + 8) v.resize(at + 8);
        std::memcpy(v.data() + at, &x, 8);
    }
    // A segment command of `size` bytes (its minimum when 0).
    HeaderBuilder& segment(const char* name, u64 vmaddr, u64 vmsize, u64 fileoff, u64 filesize, u32 size = 0) {
        const u32 min = wide ? 72 : 56;
        std::vector<u8> c(size == 0 ? min : size);
        put32(c, 0, wide ? macho::LC_SEGMENT_64 : macho::LC_SEGMENT);
        put32(c, 4, static_cast<u32>(c.size()));
        // Fills bytes 8 to 23, padding a short name with zeros and leaving a 16-character one
        // without a terminator. A caller passing its own size must therefore give at least 24.
        std::strncpy(reinterpret_cast<char*>(c.data() + 8), name, 16);
        // A command made too short on purpose gets no address fields: put64() would lengthen the
        // buffer again and the command would no longer be too short.
        if (c.size() >= min) {
            if (wide) {
                put64(c, 24, vmaddr);
                put64(c, 32, vmsize);
                put64(c, 40, fileoff);
                put64(c, 48, filesize);
            } else {
                put32(c, 24, static_cast<u32>(vmaddr));
                put32(c, 28, static_cast<u32>(vmsize));
                put32(c, 32, static_cast<u32>(fileoff));
                put32(c, 36, static_cast<u32>(filesize));
            }
        }
        c.resize(size == 0 ? min : size);
        commands.push_back(c);
        return *this;
    }
    // `size` is what the command claims and `actual` is how many bytes it really has. Equal values
    // make a well-formed command; 400 over 24 makes one that runs past its list. At least 8 bytes
    // come out, as the two fields themselves need them.
    HeaderBuilder& command(u32 cmd, u32 size, usize actual) {
        std::vector<u8> c(actual);
        put32(c, 0, cmd);
        put32(c, 4, size);
        commands.push_back(c);
        return *this;
    }
    std::vector<u8> build() const {
        // The 64-bit header has one more 32-bit word at its end, so the commands start at byte 32
        // rather than 28.
        std::vector<u8> out(wide ? 32 : 28);
        put32(out, 0, wide ? macho::MH_MAGIC_64 : macho::MH_MAGIC);
        put32(out, 4, macho::CPU_TYPE_X86_64);
        put32(out, 12, 2);  // an executable
        usize total = 0;
        for (const auto& c : commands) total += c.size();
        put32(out, 16, override_ncmds ? ncmds_override : static_cast<u32>(commands.size()));
        // The sum is formed in signed 64-bit arithmetic so that a negative delta can shorten the
        // stated size.
        put32(out, 20, static_cast<u32>(static_cast<i64>(total) + sizeofcmds_delta));
        for (const auto& c : commands) out.insert(out.end(), c.begin(), c.end());
        return out;
    }
};

struct LibrariesCase {
    const char* what;
    std::vector<u8> header;
    // For a case with 0 segments the test stops after checking that the list is empty, so the two
    // fields after this one are not read.
    usize segments;  // 0: the image is left out
    u64 text_address;
    u64 bias;
};

// The image list is read from memory, and one bad command makes the whole image drop out; the good
// segments before it are not kept. That is stricter than macho::Object::parse, which merely stops
// at some of the same faults. Each case changes one thing in a header that is otherwise accepted,
// so a failure points at a single check.
TEST(SymbolizeMacho, NativeLibrariesReadsLoadCommandsWithinTheHeader) {
    const u64 base = 0x100000000;
    // Three segments of 72 bytes, so the commands take 216 bytes. The cases that override a count
    // or a size are off relative to these numbers.
    auto program = [&] {
        HeaderBuilder b;
        b.segment("__PAGEZERO", 0, base, 0, 0).segment("__TEXT", base, 0x4000, 0, 0x4000).segment("__LINKEDIT", base + 0x4000, 0x1000, 0x4000, 0x100);
        return b;
    };
    std::vector<LibrariesCase> cases;
    cases.push_back({"a program", program().build(), 3, base, SLIDE});
    {
        // The stated address 0x100001000 of __TEXT is taken off the addresses and added to the
        // bias: __TEXT becomes 0 and the bias becomes 0x3000000 + 0x100001000 = 0x103001000. The
        // sum of the two, where the segment sits in memory, stays the same.
        HeaderBuilder b;
        b.segment("__TEXT", base + 0x1000, 0x4000, 0x1000, 0x4000).segment("__DATA", base + 0x5000, 0x1000, 0x5000, 0x10);
        cases.push_back({"text not at the file's start: adjusted", b.build(), 2, 0, SLIDE + base + 0x1000});
    }
    {
        HeaderBuilder b;
        b.wide = false;
        b.segment("__TEXT", 0x1000, 0x2000, 0, 0x2000);
        cases.push_back({"a 32-bit image", b.build(), 1, 0x1000, SLIDE});
    }
    {
        HeaderBuilder b = program();
        b.command(0x80000028, 24, 24);  // a command of another kind is skipped
        cases.push_back({"other commands", b.build(), 3, base, SLIDE});
    }
    {
        HeaderBuilder b;
        cases.push_back({"no segments (left out, not a panic)", b.build(), 0, 0, 0});
    }
    {
        HeaderBuilder b = program();
        b.override_ncmds = true;
        // One more than the three commands present, so the fourth would start exactly where the
        // list ends.
        b.ncmds_override = 4;
        cases.push_back({"ncmds beyond the commands", b.build(), 0, 0, 0});
    }
    {
        HeaderBuilder b = program();
        b.override_ncmds = true;
        b.ncmds_override = 0xffffffff;
        cases.push_back({"ncmds at its extreme", b.build(), 0, 0, 0});
    }
    {
        HeaderBuilder b = program();
        // The header now claims 224 bytes of commands while 216 follow it.
        b.sizeofcmds_delta = 8;
        cases.push_back({"sizeofcmds past the header's bytes", b.build(), 0, 0, 0});
    }
    {
        HeaderBuilder b = program();
        // A walk that added this size would stay on the same command for good, so it has to be
        // refused before moving on.
        b.command(2, 0, 8);
        cases.push_back({"a command of size 0", b.build(), 0, 0, 0});
    }
    {
        HeaderBuilder b = program();
        b.command(2, 400, 24);
        cases.push_back({"a command running past the end", b.build(), 0, 0, 0});
    }
    {
        HeaderBuilder b;
        b.segment("__TEXT", base, 0x4000, 0, 0x4000, 64);
        cases.push_back({"a segment command below its minimum", b.build(), 0, 0, 0});
    }
    {
        std::vector<u8> h = program().build();
        // The cut falls right before the sizeofcmds field at offset 20, so the length of the
        // commands cannot be read at all.
        h.resize(20);
        cases.push_back({"a header cut short", h, 0, 0, 0});
    }
    {
        std::vector<u8> h = program().build();
        // On a little-endian host the first byte goes from 0xcf to 0xce, which is the 32-bit
        // magic. Commands would then start at byte 28, four bytes ahead of the real first one, so
        // they no longer line up and the image is left out.
        h[0] ^= 1;
        cases.push_back({"another magic", h, 0, 0, 0});
    }
    {
        std::vector<u8> h = program().build();
        // sizeofcmds still says 216 while 206 bytes remain, so the list reaches past the length
        // given for the header.
        h.resize(h.size() - 10);
        cases.push_back({"the last command cut by the header's length", h, 0, 0, 0});
    }
    for (const LibrariesCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The bytes are exactly the header: a read past them is caught by the sanitizers.
        std::vector<u8> exact = c.header;
        const ImageForTesting list[] = {{"/nonexistent/image", exact.data(), exact.size(), SLIDE}};
        sys::unix::compat::replace_images_for_testing(Slice<const ImageForTesting>(list, 1));
        Vec<symbolize::Library> libs = symbolize::native_libraries();
        // The loader's list is put back before the first check, since a failing ASSERT returns at
        // once and would otherwise leave the replaced list pointing at this test's local bytes.
        sys::unix::compat::replace_images_for_testing({});
        if (c.segments == 0) {
            EXPECT_EQ(libs.len(), 0u);
            continue;
        }
        ASSERT_EQ(libs.len(), 1u);
        EXPECT_EQ(text(libs[0].name.as_slice()), "/nonexistent/image");
        ASSERT_EQ(libs[0].segments.len(), c.segments);
        EXPECT_EQ(libs[0].bias, c.bias);
        bool seen = false;
        // Searches all segments, so the test does not depend on the order in which they are
        // returned.
        for (const symbolize::LibrarySegment& s : libs[0].segments) seen = seen || s.stated_virtual_memory_address == c.text_address;
        EXPECT_TRUE(seen);
    }
}

// --- Hand-built files: each malformation --------------------------------------

// A Mach-O file: header, commands, then the symbol table and strings.
struct FileBuilder {
    u32 filetype = 2;
    std::vector<std::vector<u8>> commands;
    std::vector<u8> tail;  // what follows the commands; offsets are from the file's start

    usize commands_size() const {
        usize n = 0;
        for (const auto& c : commands) n += c.size();
        return n;
    }
    // The counts and sizes written here are true to the contents. Tests that want a wrong field
    // patch the finished bytes instead, which keeps the rest of the file consistent.
    std::vector<u8> build() const {
        std::vector<u8> out(32);
        HeaderBuilder::put32(out, 0, macho::MH_MAGIC_64);
        HeaderBuilder::put32(out, 4, macho::CPU_TYPE_X86_64);
        HeaderBuilder::put32(out, 12, filetype);
        HeaderBuilder::put32(out, 16, static_cast<u32>(commands.size()));
        HeaderBuilder::put32(out, 20, static_cast<u32>(commands_size()));
        for (const auto& c : commands) out.insert(out.end(), c.begin(), c.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }
};

// One 16-byte entry of a 64-bit symbol table: the name's index in the strings, the type at byte 4,
// section number 1 at byte 5, a description left zero, and the address from byte 8.
std::vector<u8> nlist(u32 strx, u8 type, u64 value) {
    std::vector<u8> e(16);
    HeaderBuilder::put32(e, 0, strx);
    e[4] = type;
    e[5] = 1;
    HeaderBuilder::put64(e, 8, value);
    return e;
}

// A file with a symbol table of `entries` over `strings`, placed after a
// fixed 256-byte command area.
std::vector<u8> file_with_symbols(const std::vector<std::vector<u8>>& entries, const std::string& strings,
                                  u32 strsize_extra = 0, u32 filetype = 2) {
    FileBuilder f;
    f.filetype = filetype;
    std::vector<u8> symtab(24);
    HeaderBuilder::put32(symtab, 0, macho::LC_SYMTAB);
    HeaderBuilder::put32(symtab, 4, 24);
    // The symbol table starts at byte 56, right behind the 32-byte header and the single 24-byte
    // command, and the strings follow the entries. Seven entries put the strings at 56 + 7 * 16 =
    // 168. Adding a command would shift all of these offsets.
    const u32 symoff = 32 + 24;
    HeaderBuilder::put32(symtab, 8, symoff);
    HeaderBuilder::put32(symtab, 12, static_cast<u32>(entries.size()));
    HeaderBuilder::put32(symtab, 16, symoff + static_cast<u32>(entries.size() * 16));
    HeaderBuilder::put32(symtab, 20, static_cast<u32>(strings.size()) + strsize_extra);
    f.commands.push_back(symtab);
    for (const auto& e : entries) f.tail.insert(f.tail.end(), e.begin(), e.end());
    f.tail.insert(f.tail.end(), strings.begin(), strings.end());
    return f.build();
}

// A file without a usable image and an image whose parse fails both give None, so the tests below
// cannot tell at which of the two steps a file was turned down.
Option<macho::Object> parse(const std::vector<u8>& file) {
    Option<macho::Image> image = macho::find_header(bytes(file));
    if (image.is_none()) return None;
    return macho::Object::parse(image.value());
}

TEST(SymbolizeMacho, SymbolTableNamesAndDefinitions) {
    // Strings: 0 = "", 1 = "_f", 4 = "_g", 7 = "_undef", 14 = "_stab", 20 = "_last" (no terminating zero).
    const std::string strings = std::string("\0_f\0_g\0_undef\0_stab\0_last", 25);
    // Only three of the seven entries count as symbols. "_f" at 0x2000 is listed before "_g" at
    // 0x1000, so the expected order also shows that the symbols are sorted by address. An entry
    // with a bad name index is dropped without failing the file.
    const std::vector<std::vector<u8>> entries = {
        nlist(1, 0x0f, 0x2000),   // defined in a section, external
        nlist(4, 0x0e, 0x1000),   // defined, local
        nlist(7, 0x01, 0),        // undefined
        nlist(14, 0x24, 0x1800),  // a debugging entry
        nlist(0, 0x0e, 0x1500),   // no name
        nlist(900, 0x0e, 0x1600), // a name index past the table
        nlist(20, 0x0e, 0x3000),  // a name running to the table's end
    };
    std::vector<u8> file = file_with_symbols(entries, strings);
    Option<macho::Object> o = parse(file);
    ASSERT_TRUE(o.is_some());
    std::vector<std::string> names;
    for (const macho::Symbol& s : o.value().symbols()) names.push_back(text(s.name));
    EXPECT_EQ(names, (std::vector<std::string>{"_g", "_f", "_last"}));  // by address
    struct Case {
        u64 address;
        const char* name;
    };
    // An address belongs to the last symbol at or below it: 0x1fff is still "_g" and 0x2000 is
    // already "_f". The highest symbol has no upper end, so even the largest address gives
    // "_last"; below the first symbol there is nothing.
    for (const Case c : {Case{0xfff, nullptr}, Case{0x1000, "_g"}, Case{0x1fff, "_g"}, Case{0x2000, "_f"}, Case{~u64{0}, "_last"}}) {
        Option<Slice<const u8>> n = o.value().search_symtab(c.address);
        if (c.name == nullptr) {
            EXPECT_TRUE(n.is_none()) << std::hex << c.address;
        } else {
            ASSERT_TRUE(n.is_some()) << std::hex << c.address;
            EXPECT_EQ(text(n.value()), c.name);
        }
    }
    // An object file's symbols are found by name.
    std::vector<u8> object = file_with_symbols(entries, strings, 0, macho::MH_OBJECT);
    Option<macho::Object> obj = parse(object);
    ASSERT_TRUE(obj.is_some());
    ASSERT_TRUE(obj.value().symbol_address(bytes(std::string("_f"))).is_some());
    EXPECT_EQ(obj.value().symbol_address(bytes(std::string("_f"))).value(), 0x2000u);
    EXPECT_TRUE(obj.value().symbol_address(bytes(std::string("_undef"))).is_none());
    // "_" begins every name in the table but equals none of them, so a lookup that compared only a
    // prefix would fail here.
    EXPECT_TRUE(obj.value().symbol_address(bytes(std::string("_"))).is_none());
}

// The faults fall into two groups. When a command that is read points outside the file or is too
// short for its kind, parsing fails; when the walk over the commands cannot go on, it just stops,
// and the object has whatever was read before. The table below fixes which fault belongs to which
// group.
TEST(SymbolizeMacho, MalformedFilesFailOrGiveLess) {
    const std::string strings = std::string("\0_f\0", 4);
    const std::vector<std::vector<u8>> entries = {nlist(1, 0x0e, 0x10)};
    const std::vector<u8> good = file_with_symbols(entries, strings);
    ASSERT_TRUE(parse(good).is_some());
    struct Case {
        const char* what;
        std::vector<u8> file;
        bool parses;
    };
    std::vector<Case> cases;
    // Patches one 32-bit field in a copy of the good file of 32 + 24 + 16 + 4 = 76 bytes. The
    // symbol-table command starts at 32, so 32 + 4 is its size, 32 + 8 the symbol offset, 32 + 12
    // the symbol count, 32 + 16 the string offset and 32 + 20 the string size.
    auto with = [&](usize at, u32 value) {
        std::vector<u8> f = good;
        HeaderBuilder::put32(f, at, value);
        return f;
    };
    cases.push_back({"symbols past the end", with(32 + 12, 1000), false});        // nsyms
    cases.push_back({"symbol offset at its extreme", with(32 + 8, 0xffffffff), false});
    cases.push_back({"strings past the end", with(32 + 20, 0x7fffffff), false});  // strsize
    cases.push_back({"string offset at its extreme", with(32 + 16, 0xfffffff0), false});
    cases.push_back({"sizeofcmds past the data", with(20, 0xfffffff0), false});
    cases.push_back({"ncmds beyond the commands (the walk stops quietly)", with(16, 0xffffffff), true});
    cases.push_back({"a command of size 0 (the walk stops)", with(32 + 4, 0), true});
    // The command claims 32 bytes where the list has 24, so the walk ends before the command is
    // read; the object parses but has no symbol table.
    cases.push_back({"a command running past its list", with(32 + 4, 32), true});
    {
        std::vector<u8> f = with(32 + 4, 16);  // a symbol-table command of 16 bytes
        // sizeofcmds is lowered to match, so the short command fits its list and the only thing
        // left to object to is its size, 16 instead of 24.
        HeaderBuilder::put32(f, 20, 16);
        cases.push_back({"a symbol-table command below its minimum", f, false});
    }
    {
        FileBuilder b;
        std::vector<u8> seg(64);
        HeaderBuilder::put32(seg, 0, macho::LC_SEGMENT_64);
        HeaderBuilder::put32(seg, 4, 64);
        b.commands.push_back(seg);
        cases.push_back({"a segment command below its minimum", b.build(), false});
    }
    {
        std::vector<u8> f = good;
        // The whole header is there, but just 8 of the 24 command bytes.
        f.resize(40);
        cases.push_back({"the commands cut short", f, false});
    }
    {
        std::vector<u8> f = good;
        f.resize(31);
        cases.push_back({"the header cut short", f, false});
    }
    for (const Case& c : cases) {
        Option<macho::Object> o = parse(c.file);
        EXPECT_EQ(o.is_some(), c.parses) << c.what;
        // An object that parsed with less in it must still answer a query; what it answers does
        // not matter here.
        if (o.is_some()) (void)o.value().search_symtab(0x10);
    }
}

// The debugging segment: names with "__" for ".", zero-fill types, sections
// outside the file or past their command.
TEST(SymbolizeMacho, DebuggingSections) {
    struct Sect {
        const char* name;
        u32 type;
        u32 offset;
        u64 size;
    };
    auto build = [](const std::vector<Sect>& sects, u32 nsects_override, const char* segname, u32 filetype) {
        FileBuilder f;
        f.filetype = filetype;
        // 0 stands for the true number of sections; any other value is written to the command
        // without adding section headers, which makes the count run past the command.
        const u32 nsects = nsects_override != 0 ? nsects_override : static_cast<u32>(sects.size());
        std::vector<u8> seg(72 + sects.size() * 80);
        HeaderBuilder::put32(seg, 0, macho::LC_SEGMENT_64);
        HeaderBuilder::put32(seg, 4, static_cast<u32>(seg.size()));
        std::strncpy(reinterpret_cast<char*>(seg.data() + 8), segname, 16);
        HeaderBuilder::put32(seg, 64, nsects);
        for (usize i = 0; i < sects.size(); ++i) {
            const usize at = 72 + i * 80;
            // Copies at most 16 bytes and no terminator, so a longer name loses its end and fills
            // the field completely.
            std::memcpy(seg.data() + at, sects[i].name, std::strlen(sects[i].name) < 16 ? std::strlen(sects[i].name) : 16);
            HeaderBuilder::put64(seg, at + 40, sects[i].size);
            HeaderBuilder::put32(seg, at + 48, sects[i].offset);
            HeaderBuilder::put32(seg, at + 64, sects[i].type);
        }
        f.commands.push_back(seg);
        f.tail.assign(64, 0xab);
        return f.build();
    };
    const std::vector<Sect> sects = {
        {"__debug_info", 0, 0, 8},            // offset fixed below: after the commands
        {".debug_line", 0, 0, 4},              // the plain name is found too
        {"__debug_str", 1, 0, 1000},           // zero-fill: empty whatever its size
        {"__debug_ranges", 12, 0, 1000},
        {"__debug_abbrev", 18, 0, 1000},
        {"__debug_addr", 0, 0xfffffff0, 64},   // outside the file
        {"__debug_rnglist", 0, 0, 0xffffffffffffff00ull},
        {"__debug_line_str_long", 0, 0, 4},    // 16 bytes without a zero: "__debug_line_str"
    };
    std::vector<Sect> placed = sects;
    // The first byte after the commands: 32 + 72 + 8 * 80 = 744. From there 64 filler bytes
    // follow, enough for the sections of 8 and 4 bytes, so those succeed and the oversized ones
    // fail on their size or offset alone.
    const u32 data_at = 32 + 72 + static_cast<u32>(sects.size()) * 80;
    for (Sect& s : placed)
        if (s.offset == 0) s.offset = data_at;
    const std::vector<u8> file = build(placed, 0, "__DWARF", 2);
    Option<macho::Object> o = parse(file);
    ASSERT_TRUE(o.is_some());
    struct Want {
        const char* name;
        bool present;
        usize len;
    };
    // Present with length 0 is not the same as absent: a zero-fill section is found and is empty,
    // while one that lies outside the file is not found. "debug_info" without any prefix matches
    // nothing.
    const Want wants[] = {
        {".debug_info", true, 8},      {"__debug_info", true, 8},  {".debug_line", true, 4},  {".debug_str", true, 0},
        {".debug_ranges", true, 0},    {".debug_abbrev", true, 0}, {".debug_addr", false, 0}, {".debug_rnglist", false, 0},
        {".debug_line_str", true, 4},  {".debug_loc", false, 0},   {"debug_info", false, 0},
    };
    for (const Want& w : wants) {
        Option<Slice<const u8>> s = o.value().section(str::from_c_str(w.name));
        EXPECT_EQ(s.is_some(), w.present) << w.name;
        if (s.is_some() && w.present) { EXPECT_EQ(s.value().len(), w.len) << w.name; }
    }
    // Only the debugging segment counts; in an object file, the unnamed one.
    EXPECT_TRUE(parse(build(placed, 0, "__TEXT", 2)).value().section(".debug_info").is_none());
    EXPECT_TRUE(parse(build(placed, 0, "", 2)).value().section(".debug_info").is_none());
    EXPECT_TRUE(parse(build(placed, 0, "", macho::MH_OBJECT)).value().section(".debug_info").is_some());
    // Section headers past their command: none are read.
    Option<macho::Object> past = parse(build(placed, static_cast<u32>(sects.size()) + 1, "__DWARF", 2));
    ASSERT_TRUE(past.is_some());
    EXPECT_TRUE(past.value().section(".debug_info").is_none());
    Option<macho::Object> huge = parse(build(placed, 0xffffffff, "__DWARF", 2));
    ASSERT_TRUE(huge.is_some());
    EXPECT_TRUE(huge.value().section(".debug_info").is_none());
}

// --- Fat headers and archives -------------------------------------------------

std::vector<u8> be32(std::vector<u8> v, u32 x) {
    // Appends the most significant byte first: 0x0100000c becomes 01 00 00 0c. The vector is taken
    // and returned by value so that calls can be nested, and then the innermost call writes first.
    for (int i = 3; i >= 0; --i) v.push_back(static_cast<u8>(x >> (8 * i)));
    return v;
}

TEST(SymbolizeMacho, FatHeaders) {
    const std::vector<u8> thin = file_with_symbols({nlist(1, 0x0e, 0x10)}, std::string("\0_f\0", 4));
    // A 32-bit fat header with the given (cputype, offset, size) entries; the
    // thin file follows at 4096.
    auto fat32 = [&](std::vector<std::array<u32, 3>> archs, u32 count_override = 0) {
        std::vector<u8> f = {0xca, 0xfe, 0xba, 0xbe};  // stored big-endian
        f = be32(f, count_override != 0 ? count_override : static_cast<u32>(archs.size()));
        // Each entry takes five words: machine, subtype, offset, size and alignment, the last as a
        // power of two, so 12 stands for 4096. That is also where the slice is placed.
        for (const auto& a : archs) f = be32(be32(be32(be32(be32(f, a[0]), 3), a[1]), a[2]), 12);
        f.resize(4096, 0);
        f.insert(f.end(), thin.begin(), thin.end());
        return f;
    };
    auto fat64 = [&](u32 cputype, u64 offset, u64 size) {
        std::vector<u8> f = {0xca, 0xfe, 0xba, 0xbf};
        f = be32(f, 1);
        f = be32(be32(f, cputype), 3);
        // The 64-bit form stores offset and size as eight bytes each, written here as a high and a
        // low word, and ends with a reserved word after the alignment.
        f = be32(be32(f, static_cast<u32>(offset >> 32)), static_cast<u32>(offset));
        f = be32(be32(f, static_cast<u32>(size >> 32)), static_cast<u32>(size));
        f = be32(be32(f, 12), 0);
        f.resize(4096, 0);
        f.insert(f.end(), thin.begin(), thin.end());
        return f;
    };
    const u32 n = static_cast<u32>(thin.size());
    constexpr u32 ARM64 = 0x0100000c;
    struct Case {
        const char* what;
        std::vector<u8> file;
        bool found;
    };
    // The thin file has 76 bytes, so the whole file ends at 4172. In the 64-bit overflow case the
    // sum is 2^64 - 9 + 4172, which wraps to 4163 and lies inside the file, so checking only the
    // wrapped end would accept it. In the first case both entries name the same bytes, so the
    // choice rests on the machine in the entry.
    const Case cases[] = {
        {"x86-64 second", fat32({{ARM64, 4096, n}, {macho::CPU_TYPE_X86_64, 4096, n}}), true},
        {"64-bit fat", fat64(macho::CPU_TYPE_X86_64, 4096, n), true},
        {"no x86-64", fat32({{ARM64, 4096, n}}), false},
        {"the slice past the end", fat32({{macho::CPU_TYPE_X86_64, 4096, n + 1}}), false},
        {"offset plus size overflows", fat32({{macho::CPU_TYPE_X86_64, 0xffffffff, 0xffffffff}}), false},
        {"64-bit offset plus size overflows", fat64(macho::CPU_TYPE_X86_64, ~u64{0} - 8, 4096 + u64{n}), false},
        {"a slice shorter than a header", fat32({{macho::CPU_TYPE_X86_64, 4096, 31}}), false},
        {"a slice that is no 64-bit image", fat32({{macho::CPU_TYPE_X86_64, 0, n}}), false},
        {"entries past the end", fat32({{ARM64, 4096, n}}, 0xffffffff), false},
    };
    for (const Case& c : cases) {
        Option<macho::Image> image = macho::find_header(bytes(c.file));
        EXPECT_EQ(image.is_some(), c.found) << c.what;
        if (image.is_some()) { EXPECT_TRUE(macho::Object::parse(image.value()).is_some()) << c.what; }
    }
    // 0 and 3 bytes are too short even for the magic, 4 bytes hold the magic alone, and 31 is one
    // byte short of the header.
    for (const usize len : {usize{0}, usize{3}, usize{4}, usize{31}}) {
        std::vector<u8> cut(thin.begin(), thin.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_TRUE(macho::find_header(bytes(cut)).is_none()) << len;
    }
    std::vector<u8> narrow = thin;
    HeaderBuilder::put32(narrow, 0, macho::MH_MAGIC);
    // A 32-bit image is refused here, although the image list accepts one in the test of its load
    // commands.
    EXPECT_TRUE(macho::find_header(bytes(narrow)).is_none());
    std::vector<u8> swapped = thin;
    HeaderBuilder::put32(swapped, 0, macho::MH_CIGAM_64);
    Option<macho::Image> other_order = macho::find_header(bytes(swapped));
    ASSERT_TRUE(other_order.is_some());
    // find_header() lets an image of the other byte order through, so a caller that goes on to
    // read its fields has to ask is_native() first.
    EXPECT_FALSE(macho::is_native(other_order.value().header));
}

TEST(SymbolizeMacho, ArchiveMembers) {
    auto member = [](const std::string& name, const std::string& data) {
        char header[61];
        // The fields add up to 60 bytes: 16 + 12 + 6 + 6 + 8 + 10, then a backquote and a newline.
        // The size therefore stands at byte 48 of a member header and the terminator at 58, the
        // offsets used for the damage below.
        std::snprintf(header, sizeof header, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", name.c_str(), "0", "0", "0", "644", data.size());
        std::string out(header, 60);
        out += data;
        // Members start at even offsets. The header has an even length, so the padding newline
        // depends on the data alone, and it is not counted in the stated size.
        if (out.size() % 2 != 0) out += '\n';
        return out;
    };
    // Names too long for the header field are kept here, and "/N" gives the byte where one starts.
    // The first name has 27 characters plus a slash and a newline, so the second begins at 29,
    // which is what "/29" refers to.
    const std::string long_names = "a_rather_long_member_name.o/\nother.o/\n";
    const std::string gnu = "!<arch>\n" + member("/", "symbols!") + member("//", long_names) + member("x.o/", "XDATA") +
                            member("/0", "LONG") + member("/29", "OTHER");
    // In this form "#1/N" says that the first N bytes of the member's data are its name, padded
    // with zeros and counted in its size. "#1/12" holds the 9 characters of "__.SYMDEF" and 3
    // zeros, and the contents start after them.
    const std::string bsd = "!<arch>\n" + member("#1/12", std::string("__.SYMDEF\0\0\0", 12) + "symtab") +
                            member("#1/8", std::string("b.o\0\0\0\0\0", 8) + "BDATA") + member("short.o", "SHORT");
    struct Case {
        const std::string* archive;
        const char* name;
        const char* data;  // null: not found
    };
    // The slash after a name in the common form ends the name and is not part of it, so "x.o/"
    // finds nothing. "b" finds nothing either, as names must match in full.
    const Case cases[] = {
        {&gnu, "x.o", "XDATA"},   {&gnu, "a_rather_long_member_name.o", "LONG"}, {&gnu, "other.o", "OTHER"},
        {&gnu, "y.o", nullptr},   {&gnu, "x.o/", nullptr},                       {&bsd, "b.o", "BDATA"},
        {&bsd, "short.o", "SHORT"}, {&bsd, "__.SYMDEF", "symtab"},              {&bsd, "b", nullptr},
    };
    for (const Case& c : cases) {
        Option<Slice<const u8>> found = macho::archive_member(bytes(*c.archive), bytes(std::string(c.name)));
        EXPECT_EQ(found.is_some(), c.data != nullptr) << c.name;
        if (found.is_some() && c.data != nullptr) { EXPECT_EQ(text(found.value()), c.data) << c.name; }
    }
    // Damaged: a size past the end, a size that is no number, a name length
    // past the member, the terminator missing, a truncated header.
    std::string past = gnu;
    // Eight bytes of archive magic come first, so 8 + 48 is the size field of the first member.
    // The search for "x.o" has to step over that member, so a bad size there must end the search
    // although "x.o" itself is intact.
    past.replace(8 + 48, 10, "999999    ");
    std::string nan = gnu;
    nan.replace(8 + 48, 10, "12x       ");
    std::string long_bsd = bsd;
    long_bsd.replace(8, 16, "#1/999          ");
    std::string no_fmag = gnu;
    no_fmag[8 + 58] = 'x';
    for (const std::string* bad : {&past, &nan, &long_bsd, &no_fmag})
        EXPECT_TRUE(macho::archive_member(bytes(*bad), bytes(std::string("x.o"))).is_none());
    // Shortened views in steps of 7 bytes cut the archive at many places. The result is dropped,
    // as a name may or may not be reachable at a given length.
    for (usize len = 0; len < gnu.size(); len += 7) (void)macho::archive_member(Slice<const u8>(bytes(gnu).data(), len), bytes(std::string("other.o")));
    EXPECT_TRUE(macho::archive_member(bytes(std::string("!<thin>\n")), bytes(std::string("x.o"))).is_none());
}

// --- Damaged copies -----------------------------------------------------------

// The load-command boundaries and the ranges worth damaging in a Mach-O
// file: the header, each command, and the sections of the debugging
// segment.
struct Regions {
    // Offsets where a command starts, plus the end of the last one, so there is one more boundary
    // than there are commands.
    std::vector<usize> boundaries;
    // Pairs of start and length, not start and end. They are copied from the file's own fields
    // without clamping, so those who use them must check against the file's size.
    std::vector<std::pair<usize, usize>> ranges;
};

Regions regions_of(const std::vector<u8>& file) {
    Regions r;
    Option<macho::Image> image = macho::find_header(bytes(file));
    if (image.is_none()) return r;
    r.ranges.push_back({0, 32});
    // Counts from the start of the image. That equals the position in the file for a thin file,
    // but not for an object inside an archive, where the caller adds the member's position.
    usize at = 32;
    r.boundaries.push_back(at);
    macho::LoadCommands commands(image.value().header, image.value().data, 32);
    u32 cmd = 0;
    Slice<const u8> command;
    while (commands.next(cmd, command)) {
        r.ranges.push_back({at, command.len()});
        at += command.len();
        r.boundaries.push_back(at);
        if (cmd == macho::LC_SYMTAB) {
            u32 f[4];
            // The four words after the command's kind and size: symbol offset, symbol count,
            // string offset and string size. The count is widened before it is multiplied by 16,
            // so a large one cannot wrap in 32 bits.
            std::memcpy(f, command.data() + 8, 16);
            r.ranges.push_back({f[0], usize{f[1]} * 16});
            r.ranges.push_back({f[2], f[3]});
        }
        if (cmd == macho::LC_SEGMENT_64) {
            u32 nsects = 0;
            std::memcpy(&nsects, command.data() + 64, 4);
            // The bound on the command's length stops a section count that claims more headers
            // than the command holds.
            for (u32 i = 0; i < nsects && 72 + (i + 1) * 80 <= command.len(); ++i) {
                const u8* s = command.data() + 72 + i * 80;
                u64 size = 0;
                u32 offset = 0;
                std::memcpy(&size, s + 40, 8);
                std::memcpy(&offset, s + 48, 4);
                // Takes any section with bytes in the file, whichever segment it is in. Zero-fill
                // sections have offset 0 and are left out, because a range at 0 would damage the
                // header in their place.
                if (offset != 0 && offset < file.size() && size != 0) r.ranges.push_back({offset, static_cast<usize>(size)});
            }
        }
    }
    return r;
}

// A scratch copy of a program, its objects and a bundle, which a test
// damages in place and restores (also when it ends). Each test has its own:
// a file cut short under another process's mapping faults there.
class Scratch {
public:
    explicit Scratch(const char* name) : dir_(FIXTURES + "/" + name) {
        prog_ = read_file(dir_ + "/pristine/prog");
        syms_ = nm(dir_ + "/prog");
    }
    // Runs when an ASSERT leaves the test early as well, so the next run does not start from
    // damaged files.
    ~Scratch() { restore(); }

    void restore() {
        // b.o is not in this list because the program takes it from libb.a. The pristine directory
        // is only read; writing to it would leave nothing to restore from.
        for (const char* f : {"a.o", "c.o", "libb.a"}) copy(dir_ + "/pristine/" + f, dir_ + "/obj/" + f);
        copy(dir_ + "/pristine/prog", dir_ + "/prog");
        copy(dir_ + "/pristine/prog.dwarf", dir_ + "/dsym/prog.dSYM/Contents/Resources/DWARF/prog");
    }
    std::string path(const std::string& relative) const { return dir_ + "/" + relative; }
    const std::vector<u8>& prog() const { return prog_; }

    // Looks up every function (and a few addresses around them) of the image
    // `image`, with `header` as the loaded header; returns how many symbols came.
    usize lookups(const std::string& image, const std::vector<u8>& header) {
        // The list lives for this one call, and it empties the cache when it is set up and when it
        // goes. So each call reads the files again instead of answering from what was cached
        // before the latest damage.
        ImageList images({{image, header, SLIDE}});
        usize n = 0;
        for (const auto& [name, address] : syms_)
            for (const u64 offset : {u64{0}, u64{3}, u64{17}}) n += lookup(static_cast<usize>(address + offset + SLIDE)).size();
        n += lookup(static_cast<usize>(SLIDE + 0x100000000)).size();
        return n;
    }

private:
    static void copy(const std::string& from, const std::string& to) {
        const std::vector<u8> b = read_file(from);
        write_file(to, b, b.size());
    }
    std::string dir_;
    std::vector<u8> prog_;
    std::map<std::string, u64> syms_;
};

void damage(std::vector<u8>& file, const std::pair<usize, usize>& range, std::mt19937_64& rng, int round) {
    // Also keeps the modulo below from dividing by zero, since an empty symbol table or string
    // table gives a range of length 0.
    if (range.second == 0) return;
    const int flips = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < flips; ++i) {
        const usize at = range.first + rng() % range.second;
        // A range may reach past the file, because its length comes from the file's own fields;
        // such a position is skipped, so fewer bytes than `flips` may change.
        if (at >= file.size()) continue;
        // Every fourth round writes 0xff, which makes sizes and counts very large, and the others
        // write random bytes.
        file[at] = round % 4 == 0 ? 0xff : static_cast<u8>(rng());
    }
}

// Extremes for the 32-bit word at `at`.
void extreme(std::vector<u8>& file, usize at, std::mt19937_64& rng) {
    static const u32 values[] = {0, 1, 0x7fffffff, 0x80000000, 0xfffffff0, 0xffffffff};
    if (at + 4 > file.size()) return;
    u32 v = values[rng() % (sizeof values / sizeof values[0])];
    // About one time in four the value is the file's size less 0 to 7. For a file of 1000 bytes
    // that is 993 to 1000, so an offset or size lands right at the end, where a check that is off
    // by a few bytes would show.
    if (rng() % 4 == 0) v = static_cast<u32>(file.size() - (rng() % 8));
    std::memcpy(file.data() + at, &v, 4);
}

// A copy of `pristine` with one region damaged: every third round an
// extreme word, otherwise flipped bytes.
std::vector<u8> damaged_copy(const std::vector<u8>& pristine, const Regions& r, std::mt19937_64& rng, int round) {
    std::vector<u8> bad = pristine;
    // Requires at least one range; the tests assert that before they call this. Ranges are picked
    // with equal chance, so a short header is hit as often as a long section.
    const auto& range = r.ranges[rng() % r.ranges.size()];
    if (round % 3 == 0) {
        // Steps in whole words from the start of the range, and the last choice is the word just
        // behind it: a range of 24 bytes allows the offsets 0, 4 and so on up to 24.
        extreme(bad, range.first + (rng() % (range.second / 4 + 1)) * 4, rng);
    } else {
        damage(bad, range, rng, round);
    }
    return bad;
}

// Two inputs are damaged here, the file on disk and the header as loaded in memory, because a
// lookup reads both. Each is also tried while the other is clean, since a refused header would
// keep the damaged file from being reached at all.
TEST(SymbolizeMacho, DamagedImagesNeverCrash) {
    REQUIRE_FIXTURES();
    Scratch s("scratch_image");
    const std::string prog = s.path("prog");
    const std::vector<u8> header = loaded_header(s.prog());
    // Without this a fixture that resolves nothing would pass the whole test, because the loops
    // below ignore their results.
    ASSERT_GT(s.lookups(prog, header), 5u);  // the clean copy resolves
    const Regions r = regions_of(s.prog());
    ASSERT_GE(r.boundaries.size(), 4u);
    // The seed is fixed, so the same fixture gives the same sequence of damage in each run and a
    // failure can be repeated.
    std::mt19937_64 rng(1410);
    // Cut at every load-command boundary (and a byte either side), then at
    // random lengths.
    std::vector<usize> lengths;
    for (const usize b : r.boundaries)
        for (const usize d : {b - 1, b, b + 1}) lengths.push_back(d);
    for (int i = 0; i < 60; ++i) lengths.push_back(rng() % s.prog().size());
    for (const usize len : lengths) {
        // Boundaries may lie at or past the file's end, while write_file() needs a length within
        // the bytes it is given.
        write_file(prog, s.prog(), len < s.prog().size() ? len : s.prog().size());
        (void)s.lookups(prog, header);
        // The loaded header cut the same way.
        std::vector<u8> cut(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(len < header.size() ? len : header.size()));
        (void)s.lookups(prog, cut);
    }
    // Flipped bytes and extreme words in the header, the commands, the symbol
    // table and strings; the loaded header damaged alike.
    const int rounds = static_cast<int>(test::cases(600, 6000));
    for (int round = 0; round < rounds; ++round) {
        std::vector<u8> bad = s.prog();
        const auto& range = r.ranges[rng() % r.ranges.size()];
        if (round % 3 == 0) {
            extreme(bad, range.first + (rng() % (range.second / 4 + 1)) * 4, rng);
        } else {
            damage(bad, range, rng, round);
        }
        // Even rounds pair the damaged file with the clean header, and odd rounds take the header
        // from the damaged bytes, where a spoiled sizeofcmds also changes how long the loaded
        // header is.
        write_file(prog, bad, bad.size());
        (void)s.lookups(prog, round % 2 == 0 ? header : loaded_header(bad));
    }
    s.restore();
    // With the files restored, lookups must work as at the start, so the damaged rounds may not
    // leave anything behind in the process that spoils later answers.
    EXPECT_GT(s.lookups(prog, header), 5u);
}

TEST(SymbolizeMacho, DamagedObjectFilesArchivesAndBundlesNeverCrash) {
    REQUIRE_FIXTURES();
    Scratch s("scratch_parts");
    const std::string prog = s.path("prog");
    const std::string bundled = s.path("dsym/prog");
    const std::vector<u8> header = loaded_header(s.prog());
    const std::vector<u8> bundled_header = loaded_header(read_file(bundled));
    struct Target {
        std::string file;     // the file damaged
        std::string image;    // the image looked up
        const std::vector<u8>* header;
    };
    // The image file and its loaded header stay clean for every target, so the lookup gets as far
    // as the damaged object, archive or bundle. The header pointers refer to the two vectors
    // above, which have to outlive this array.
    const Target targets[] = {
        {s.path("obj/a.o"), prog, &header},
        {s.path("obj/c.o"), prog, &header},
        {s.path("obj/libb.a"), prog, &header},
        {s.path("dsym/prog.dSYM/Contents/Resources/DWARF/prog"), bundled, &bundled_header},
    };
    std::mt19937_64 rng(1411);
    const int rounds = static_cast<int>(test::cases(300, 3000));
    for (const Target& t : targets) {
        SCOPED_TRACE(t.file);
        const std::vector<u8> pristine = read_file(t.file);
        ASSERT_FALSE(pristine.empty());
        // Run on clean files before each target, this also shows that the previous target was put
        // back properly.
        EXPECT_GT(s.lookups(t.image, *t.header), 5u);
        // In an archive, the member's ranges sit after its header.
        usize base = 0;
        std::vector<u8> inner = pristine;
        if (pristine.size() > 8 && std::memcmp(pristine.data(), "!<arch>\n", 8) == 0) {
            for (usize at = 8; at + 60 <= pristine.size();) {
                // The size field is decimal text padded with spaces, so strtoul() stops at the
                // first space or at the terminator behind it.
                const usize size = std::strtoul(reinterpret_cast<const char*>(pristine.data()) + at + 48, nullptr, 10);
                if (std::memcmp(pristine.data() + at, "b.o/", 4) == 0) {
                    base = at + 60;
                    inner.assign(pristine.begin() + static_cast<std::ptrdiff_t>(base),
                                 pristine.begin() + static_cast<std::ptrdiff_t>(base + size));
                    break;
                }
                // Steps over the header, the data and the padding byte of an odd size: a member of
                // 5 bytes takes 60 + 5 + 1 = 66.
                at += 60 + size + size % 2;
            }
            // Zero is the mark for "not an archive" below, so an archive without the expected
            // member has to stop the test here rather than be treated as a plain object.
            ASSERT_NE(base, 0u);
        }
        Regions r = regions_of(inner);
        ASSERT_GE(r.ranges.size(), 5u);
        // regions_of() saw only the member's bytes, so its ranges are moved to positions in the
        // archive. The boundaries are left relative and get `base` added where they are used. The
        // range for the archive's own bytes is added afterwards, as it already starts at 0 and
        // must not be moved.
        for (auto& range : r.ranges) range.first += base;
        if (base != 0) r.ranges.push_back({0, base});  // the archive's own headers
        for (usize b : r.boundaries) {
            write_file(t.file, pristine, base + b < pristine.size() ? base + b : pristine.size());
            (void)s.lookups(t.image, *t.header);
        }
        for (int round = 0; round < rounds; ++round) {
            std::vector<u8> bad = damaged_copy(pristine, r, rng, round);
            // Every seventeenth round also cuts the file at a random length, so damage and
            // truncation occur together.
            write_file(t.file, bad, round % 17 == 0 ? rng() % bad.size() : bad.size());
            (void)s.lookups(t.image, *t.header);
        }
        // Puts this target back before the next one is damaged, so that only one file is bad at a
        // time.
        write_file(t.file, pristine, pristine.size());
    }
}

// The readers alone on damaged copies in memory: every DWARF section of the
// bundle and of an object file, many more cases than through files.
TEST(SymbolizeMacho, DamagedDebuggingSectionsInMemory) {
    REQUIRE_FIXTURES();
    const std::vector<std::string> files = {FIXTURES + "/dsym/prog.dSYM/Contents/Resources/DWARF/prog", FIXTURES + "/obj/a.o",
                                            FIXTURES + "/obj/b.o"};
    std::mt19937_64 rng(1412);
    const int rounds = static_cast<int>(test::cases(1500, 15000));
    for (const std::string& name : files) {
        const std::vector<u8> pristine = read_file(name);
        const Regions r = regions_of(pristine);
        ASSERT_GE(r.ranges.size(), 5u) << name;
        for (int round = 0; round < rounds; ++round) {
            std::vector<u8> bad = damaged_copy(pristine, r, rng, round);
            // Every eleventh round drops a random part of the end, possibly everything.
            const usize len = round % 11 == 0 ? rng() % bad.size() : bad.size();
            // An exact-size copy: the sanitizers catch a read past it.
            std::vector<u8> exact(bad.begin(), bad.begin() + static_cast<std::ptrdiff_t>(len));
            Option<macho::Image> image = macho::find_header(bytes(exact));
            // Refusing a damaged file is a valid outcome, here and after the parse below; only
            // files that get through go on to the later readers.
            if (image.is_none()) continue;
            (void)macho::uuid(image.value());
            Option<macho::Object> o = macho::Object::parse(image.value());
            if (o.is_none()) continue;
            // A section that is missing or was refused becomes an empty slice, so the debugging
            // reader is tried with some sections gone, as it would be in a stripped or damaged
            // file.
            auto section = [&](const char* n) {
                Option<Slice<const u8>> s = o.value().section(str::from_c_str(n));
                return s.is_some() ? s.value() : Slice<const u8>();
            };
            const symbolize::dwarf::Sections sections{section(".debug_abbrev"),   section(".debug_addr"),
                                                       section(".debug_info"),     section(".debug_line"),
                                                       section(".debug_line_str"), section(".debug_ranges"),
                                                       section(".debug_rnglists"), section(".debug_str"),
                                                       section(".debug_str_offsets")};
            Option<symbolize::dwarf::Context> cx = symbolize::dwarf::Context::new_(sections);
            // Discards the frames: the walk through the damaged data matters here, not what it
            // reports.
            struct Ignore final : symbolize::dwarf::FrameSink {
                void frame(const symbolize::dwarf::Frame&) override {}
            } sink;
            // Addresses just inside the symbols make it likely that a lookup reaches real
            // debugging data. Purely random ones, tried once after the loop, would mostly fall
            // outside every unit.
            for (const macho::Symbol& sym : o.value().symbols()) {
                (void)o.value().search_symtab(sym.address + 1);
                if (cx.is_some()) (void)cx.value().find_frames(sym.address + 2, sink);
            }
            // The symbol search and the debug-map search run even when no debugging context could
            // be built, since they depend on the object alone.
            if (cx.is_some()) (void)cx.value().find_frames(rng(), sink);
            (void)o.value().search_debug_map(rng());
        }
    }
}

}  // namespace
}  // namespace quon
