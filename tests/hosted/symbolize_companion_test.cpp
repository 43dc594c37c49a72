// Debugging companions of stripped ELF images, found under a debug root by
// build-id, and compressed debugging sections: a stripped copy of a test
// program with its companion (zlib-compressed) gives what the unstripped
// program gives; a companion of another build, damaged streams and damaged
// compression headers give no locations, never a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "hosted/symbolize/context.hpp"
#include "hosted/symbolize/elf.hpp"
#include "hosted/symbolize/elf_companion.hpp"
#include "hosted/symbolize/elf_sections.hpp"
#include "hosted/symbolize/mapping.hpp"
#include "hosted/symbolize/mmap.hpp"
#include "hosted/symbolize/resolve.hpp"
#include "hosted/symbolize/stash.hpp"
#include "hosted/symbolize/zlib.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/temp_dir.hpp"

namespace quon {
namespace {

namespace fault = sys::unix::fault;
using symbolize::Mapping;

std::string text(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }

std::string hex(Slice<const u8> bytes) {
    std::string out;
    char digits[3];
    for (const u8 b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

std::vector<u8> read_file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& file, const std::vector<u8>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// One frame as text: name, then file:line:column when located.
struct Frames final : symbolize::dwarf::FrameSink {
    void frame(const symbolize::dwarf::Frame& f) override {
        std::string s = f.name.is_some() ? text(f.name.value()) : "<none>";
        if (f.location.is_some()) {
            const symbolize::dwarf::Location& l = f.location.value();
            s += " " + text(l.directory) + "/" + text(l.file) + ":" + std::to_string(l.line) + ":" +
                 std::to_string(l.column);
            ++located;
        }
        all.push_back(s);
    }
    std::vector<std::string> all;
    usize located = 0;
};

Frames frames_at(Mapping& m, u64 address) {
    Frames f;
    (void)m.find_frames(address, f);
    return f;
}

Mapping* open_mapping(const std::string& file, Slice<const u8> build_id) {
    symbolize::Library lib;
    lib.name.extend_from_slice(Slice<const u8>(reinterpret_cast<const u8*>(file.data()), file.size()));
    lib.bias = 0;
    lib.build_id.extend_from_slice(build_id);
    return Mapping::new_(lib);
}

struct MappingDeleter {
    void operator()(Mapping* m) const { delete m; }
};
using MappingPtr = std::unique_ptr<Mapping, MappingDeleter>;

// A test program, a stripped copy of it and its compressed companion under
// a debug root of the test's own, built once for the suite.
class SymbolizeCompanion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        ASSERT_TRUE(dir->ok());
        original = QUON_BACKTRACE_PROBE;
        stripped = *dir / "stripped";
        root = *dir / "root";
        other_root = *dir / "other";
        empty_root = *dir / "empty";
        original_bytes = read_file(original);
        Option<symbolize::elf::Object> o =
            symbolize::elf::Object::parse(Slice<const u8>(original_bytes.data(), original_bytes.size()));
        ASSERT_TRUE(o.is_some());
        ASSERT_NE(o.value().find_section(".debug_info"), nullptr) << original << " has no debugging information";
        const Slice<const u8> id = o.value().build_id();
        ASSERT_GE(id.len(), 2u);
        build_id.assign(id.data(), id.data() + id.len());
        const std::string id_hex = hex(id);
        const std::string relative = "/.build-id/" + id_hex.substr(0, 2) + "/" + id_hex.substr(2) + ".debug";
        companion = root + relative;
        std::filesystem::create_directories(std::filesystem::path(companion).parent_path());
        std::filesystem::create_directories(std::filesystem::path(other_root + relative).parent_path());
        std::filesystem::create_directories(empty_root);
        ASSERT_TRUE(run("objcopy --only-keep-debug --compress-debug-sections=zlib '" + original + "' '" + companion + "'"))
            << "objcopy (binutils) is needed";
        ASSERT_TRUE(run("objcopy --strip-debug '" + original + "' '" + stripped + "'"));
        // A companion of another build at this build's place.
        ASSERT_TRUE(run("objcopy --only-keep-debug --compress-debug-sections=zlib '" + std::string(QUON_ENV_PROBE) +
                        "' '" + other_root + relative + "'"));
        // Addresses a little inside functions of the program.
        for (const symbolize::elf::Symbol& s : o.value().symbols())
            if (s.address != 0) addresses.push_back(s.address + 3);
    }
    static void TearDownTestSuite() {
        symbolize::elf::set_debug_root_for_testing(nullptr);
        delete dir;
        dir = nullptr;
    }
    void TearDown() override { symbolize::elf::set_debug_root_for_testing(nullptr); }

    // The frames at every address of the program, through `file` with the
    // debug root `debug_root`.
    static std::vector<std::vector<std::string>> all_frames(const std::string& file, const std::string& debug_root,
                                                            usize& located) {
        symbolize::elf::set_debug_root_for_testing(debug_root.c_str());
        MappingPtr m(open_mapping(file, Slice<const u8>(build_id.data(), build_id.size())));
        located = 0;
        std::vector<std::vector<std::string>> out;
        if (!m) return out;
        for (const u64 a : addresses) {
            Frames f = frames_at(*m, a);
            located += f.located;
            out.push_back(f.all);
        }
        return out;
    }

    static inline test::TempDir* dir = nullptr;
    static inline std::string original, stripped, root, other_root, empty_root, companion;
    static inline std::vector<u8> original_bytes, build_id;
    static inline std::vector<u64> addresses;
};

// Through the companion, the stripped copy gives the frames of the
// unstripped program, address by address, and the full symbol table.
TEST_F(SymbolizeCompanion, StrippedImageResolvesThroughItsCompanion) {
    usize reference_located = 0;
    const auto reference = all_frames(original, empty_root, reference_located);
    ASSERT_GE(reference_located, 10u) << "the unstripped program gave few locations";
    usize located = 0;
    EXPECT_EQ(all_frames(stripped, root, located), reference);
    EXPECT_EQ(located, reference_located);

    // The file and line of a function of the program's own source.
    symbolize::elf::set_debug_root_for_testing(root.c_str());
    MappingPtr m(open_mapping(stripped, Slice<const u8>(build_id.data(), build_id.size())));
    ASSERT_TRUE(m);
    bool found_source = false;
    for (const u64 a : addresses) {
        Option<Slice<const u8>> name = m->search_symtab(a);
        ASSERT_TRUE(name.is_some());
        if (text(name.value()) != "main") continue;
        const Frames f = frames_at(*m, a);
        ASSERT_EQ(f.located, 1u);
        EXPECT_NE(f.all[0].find("backtrace_probe.cpp:"), std::string::npos) << f.all[0];
        found_source = true;
    }
    EXPECT_TRUE(found_source);
}

// No companion, or one of another build: no locations, and the image's own
// symbol table still names the functions.
TEST_F(SymbolizeCompanion, MissingOrForeignCompanionGivesSymbolsOnly) {
    for (const std::string* r : {&empty_root, &other_root}) {
        SCOPED_TRACE(*r);
        usize located = 0;
        const auto frames = all_frames(stripped, *r, located);
        ASSERT_EQ(frames.size(), addresses.size());
        EXPECT_EQ(located, 0u);
        symbolize::elf::set_debug_root_for_testing(r->c_str());
        MappingPtr m(open_mapping(stripped, Slice<const u8>(build_id.data(), build_id.size())));
        ASSERT_TRUE(m);
        Option<Slice<const u8>> name = m->search_symtab(addresses[0]);
        ASSERT_TRUE(name.is_some());
    }
}

// Every compressed section of the companion decompresses to the bytes the
// program holds uncompressed.
TEST_F(SymbolizeCompanion, CompressedSectionsDecompressToTheOriginalBytes) {
    const std::vector<u8> bytes = read_file(companion);
    Option<symbolize::elf::Object> packed = symbolize::elf::Object::parse(Slice<const u8>(bytes.data(), bytes.size()));
    Option<symbolize::elf::Object> plain =
        symbolize::elf::Object::parse(Slice<const u8>(original_bytes.data(), original_bytes.size()));
    ASSERT_TRUE(packed.is_some() && plain.is_some());
    symbolize::Stash stash;
    usize compressed = 0;
    for (const char* name : {".debug_abbrev", ".debug_info", ".debug_line", ".debug_str", ".debug_line_str",
                             ".debug_rnglists", ".debug_aranges"}) {
        SCOPED_TRACE(name);
        const symbolize::elf::Section* s = packed.value().find_section(str::from_c_str(name));
        const symbolize::elf::Section* p = plain.value().find_section(str::from_c_str(name));
        if (p == nullptr) {  // not every compiler writes every section
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        if ((s->flags & 0x800) != 0) ++compressed;
        Option<Slice<const u8>> got = symbolize::elf::section_contents(packed.value(), *s, stash);
        Option<Slice<const u8>> want = plain.value().section_data(*p);
        ASSERT_TRUE(got.is_some() && want.is_some());
        EXPECT_EQ(text(got.value()), text(want.value()));
    }
    EXPECT_GE(compressed, 4u) << "objcopy compressed too few sections to test";
}

// The compressed `.debug_line` of the companion, damaged in its stream or
// its header, counts as absent: frames come without locations.
TEST_F(SymbolizeCompanion, UndecompressableLineTableCountsAsAbsent) {
    const std::vector<u8> good = read_file(companion);
    Option<symbolize::elf::Object> o = symbolize::elf::Object::parse(Slice<const u8>(good.data(), good.size()));
    ASSERT_TRUE(o.is_some());
    const symbolize::elf::Section* line = o.value().find_section(".debug_line");
    ASSERT_TRUE(line != nullptr && (line->flags & 0x800) != 0 && line->size > 64);
    u64 stated = 0;
    std::memcpy(&stated, good.data() + line->offset + 8, 8);
    struct Damage {
        const char* what;
        u64 at;  // offset in the section
        usize width;
        u64 value;
    };
    const Damage cases[] = {
        {"stream bytes", 24 + line->size / 2, 4, 0x5a5a5a5a},
        {"stream end (checksum)", line->size - 4, 4, 0},
        {"zlib header", 24, 1, 0x00},
        {"unknown kind", 0, 4, 2},
        {"size one too large", 8, 8, stated + 1},
        {"size one too small", 8, 8, stated - 1},
        {"size past any stream", 8, 8, u64{1} << 40},
        {"size at its maximum", 8, 8, ~u64{0}},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        std::vector<u8> bad = good;
        std::memcpy(bad.data() + line->offset + d.at, &d.value, d.width);
        write_file(companion, bad);
        usize located = 1;
        (void)all_frames(stripped, root, located);
        EXPECT_EQ(located, 0u);
    }
    write_file(companion, good);
    usize located = 0;
    (void)all_frames(stripped, root, located);
    EXPECT_GT(located, 0u);
}

// Without zlib, compressed sections count as absent; zlib is loaded again
// once it can be.
TEST_F(SymbolizeCompanion, NoZlibMeansNoCompressedSections) {
    {
        fault::Scope scope;
        fault::fail(fault::Call::Dlopen, 1);
        symbolize::zlib::reset_for_testing();
        usize located = 1;
        (void)all_frames(stripped, root, located);
        EXPECT_EQ(located, 0u);
    }
    symbolize::zlib::reset_for_testing();
    usize located = 0;
    (void)all_frames(stripped, root, located);
    EXPECT_GT(located, 0u);
}

// Four hundred damaged compression headers and streams in every compressed
// section, read in memory: every section read and every lookup returns.
TEST_F(SymbolizeCompanion, DamagedCompressionHeadersNeverCrash) {
    const std::vector<u8> good = read_file(companion);
    Option<symbolize::elf::Object> clean = symbolize::elf::Object::parse(Slice<const u8>(good.data(), good.size()));
    ASSERT_TRUE(clean.is_some());
    std::vector<symbolize::elf::Section> packed;
    for (const char* name : {".debug_abbrev", ".debug_info", ".debug_line", ".debug_str", ".debug_line_str",
                             ".debug_rnglists", ".debug_addr", ".debug_str_offsets", ".debug_ranges",
                             ".debug_aranges"}) {
        const symbolize::elf::Section* s = clean.value().find_section(str::from_c_str(name));
        if (s != nullptr && (s->flags & 0x800) != 0 && s->size >= 24) packed.push_back(*s);
    }
    ASSERT_FALSE(packed.empty());
    symbolize::Stash clean_stash;
    std::map<std::string, Slice<const u8>> clean_contents;
    for (const char* name : {".debug_abbrev", ".debug_addr", ".debug_info", ".debug_line", ".debug_line_str",
                             ".debug_ranges", ".debug_rnglists", ".debug_str", ".debug_str_offsets", ".debug_aranges"})
        clean_contents[name] = symbolize::elf::section_or_empty(clean.value(), str::from_c_str(name), clean_stash);
    std::mt19937_64 rng(1404);
    const u64 extremes[] = {0, 1, 23, 24, 0xffffffff, u64{1} << 30, (u64{1} << 30) + 1, ~u64{0}, ~u64{0} >> 1};
    usize absent = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<u8> bad = good;
        const symbolize::elf::Section& s = packed[rng() % packed.size()];
        u8* at = bad.data() + s.offset;
        switch (round % 4) {
            case 0: {  // the stated size
                const u64 v = extremes[rng() % std::size(extremes)];
                std::memcpy(at + 8, &v, 8);
                break;
            }
            case 1:  // any header byte
                at[rng() % 24] = static_cast<u8>(rng());
                break;
            case 2:  // stream bytes
                for (int i = 0; i < 4; ++i) at[24 + rng() % (s.size - 24)] = static_cast<u8>(rng());
                break;
            default: {  // the section cut short
                const u64 size = rng() % s.size;
                // the size field of the section's header
                u64 shoff = 0;
                u16 shnum = 0;
                std::memcpy(&shoff, bad.data() + 0x28, 8);
                std::memcpy(&shnum, bad.data() + 0x3c, 2);
                for (u16 i = 0; i < shnum; ++i) {
                    u8* h = bad.data() + shoff + u64{i} * 64;
                    u64 offset = 0;
                    std::memcpy(&offset, h + 24, 8);
                    if (offset == s.offset) std::memcpy(h + 32, &size, 8);
                }
                break;
            }
        }
        Option<symbolize::elf::Object> o = symbolize::elf::Object::parse(Slice<const u8>(bad.data(), bad.size()));
        if (o.is_none()) continue;
        // The damaged section read from the damaged copy, the others as the
        // clean copy gives them (decompressed once, before the rounds).
        symbolize::Stash stash;
        const std::string name = text(s.name);
        const auto get = [&](const char* wanted) {
            if (name == wanted) return symbolize::elf::section_or_empty(o.value(), str::from_c_str(wanted), stash);
            return clean_contents.at(wanted);
        };
        const symbolize::dwarf::Sections sections{get(".debug_abbrev"),      get(".debug_addr"),
                                                  get(".debug_info"),        get(".debug_line"),
                                                  get(".debug_line_str"),    get(".debug_ranges"),
                                                  get(".debug_rnglists"),    get(".debug_str"),
                                                  get(".debug_str_offsets"),  get(".debug_aranges")};
        const symbolize::elf::Section* damaged = o.value().find_section(str::from_c_str(name.c_str()));
        if (damaged != nullptr && symbolize::elf::section_contents(o.value(), *damaged, stash).is_none()) ++absent;
        // A stream either decompresses to the exact bytes (its checksum holds)
        // or counts as absent, so the reader only ever meets sound or missing
        // sections: a lookup in every fifth copy covers that.
        if (round % 5 != 0) continue;
        Option<symbolize::dwarf::Context> cx = symbolize::dwarf::Context::new_(sections);
        if (cx.is_none()) continue;
        for (int i = 0; i < 3; ++i) {
            Frames f;
            (void)cx.value().find_frames(addresses[rng() % addresses.size()], f);
        }
    }
    EXPECT_GT(absent, 120u);
}

struct Named final : symbolize::SymbolSink {
    void symbol(const symbolize::Symbol& s) override {
        std::string line = s.name.is_some() ? text(s.name.value()) : "<none>";
        if (s.filename.is_some() && s.lineno.is_some()) {
            line += " at " + text(s.filename.value()) + ":" + std::to_string(s.lineno.value());
            ++located;
        }
        all.push_back(line);
    }
    std::vector<std::string> all;
    usize located = 0;
};

// The system's companion of the C library (installed with its debugging
// package) gives file and line inside it. Required in CI; elsewhere the
// package may be missing.
TEST(SymbolizeSystemCompanion, AddressInsideTheCLibraryHasFileAndLine) {
    // The C library's own definition (a sanitizer may put one of its own
    // in front of it in the program).
    void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    void* fgets_in_libc = ::dlsym(libc, "fgets");
    ::dlclose(libc);
    Dl_info info{};
    ASSERT_NE(::dladdr(fgets_in_libc, &info), 0);
    const std::vector<u8> bytes = read_file(info.dli_fname);
    Option<symbolize::elf::Object> o = symbolize::elf::Object::parse(Slice<const u8>(bytes.data(), bytes.size()));
    ASSERT_TRUE(o.is_some());
    const std::string id = hex(o.value().build_id());
    ASSERT_GE(id.size(), 4u);
    const std::string companion = "/usr/lib/debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug";
    if (!std::filesystem::exists(companion)) {
        if (std::getenv("CI") != nullptr) FAIL() << "no companion of the C library at " << companion << " (libc6-dbg)";
        GTEST_SKIP() << "no companion of the C library at " << companion << "; install libc6-dbg";
    }
    symbolize::reset_cache_for_testing();
    Named found;
    symbolize::resolve(reinterpret_cast<usize>(info.dli_saddr) + 9, found);
    symbolize::reset_cache_for_testing();
    ASSERT_FALSE(found.all.empty());
    EXPECT_GT(found.located, 0u) << found.all[0];
    bool named = false;
    for (const std::string& s : found.all) named = named || s.find("fgets") != std::string::npos;
    EXPECT_TRUE(named) << found.all.back();
}

}  // namespace
}  // namespace quon
