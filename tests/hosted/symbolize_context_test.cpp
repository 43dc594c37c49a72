// The DWARF context: the inlined chain at an address of this program, the
// frames of real backtraces and of addresses across the library and a
// program in the older format against binutils' `addr2line`, and damaged
// debugging sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include "base/fmt/fmt.hpp"
#include "heap/fmt/format.hpp"
#include "hosted/symbolize/context.hpp"
#include "hosted/symbolize/elf.hpp"
#include "hosted/symbolize/mmap.hpp"
#include "hosted/symbolize/resolve.hpp"
#include "hosted/sys/unix/compat/dyld_images.hpp"

// Functions with linkage names, so that their names are exact.
namespace quon::dwarf_test {

volatile int inline_sink;

[[gnu::noinline]] usize return_address_of_call() { return reinterpret_cast<usize>(__builtin_return_address(0)); }

constexpr u32 HELPER_LINE = __LINE__ + 3;
[[gnu::always_inline]] inline usize helper_inlined_into_caller(int x) {
    inline_sink = x;
    const usize ip = return_address_of_call();
    inline_sink = x + 1;
    return ip;
}

constexpr u32 CALLER_LINE = __LINE__ + 2;
[[gnu::noinline]] usize caller_of_inlined_helper(int x) {
    const usize ip = helper_inlined_into_caller(x);
    inline_sink = x + 2;
    return ip;
}

[[gnu::noinline]] int backtrace_here(void** ips, int capacity) {
    const int n = ::backtrace(ips, capacity);
    inline_sink = n;
    return n;
}

[[gnu::noinline]] int backtrace_two_below(void** ips, int capacity) {
    const int n = backtrace_here(ips, capacity);
    inline_sink = n + 1;
    return n;
}

// Formatting one calls back from the library into this program, so that a
// backtrace taken there crosses both.
struct BacktraceTaker {
    void** ips;
    int capacity;
    int* taken;
};

}  // namespace quon::dwarf_test

template <>
struct quon::fmt::Impl<quon::dwarf_test::BacktraceTaker, quon::fmt::Display> {
    static quon::fmt::Result fmt(const quon::dwarf_test::BacktraceTaker& t, quon::fmt::Formatter&) {
        *t.taken = quon::dwarf_test::backtrace_two_below(t.ips, t.capacity);
        return quon::fmt::ok();
    }
};

namespace quon {
namespace {

std::string text(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }

// One frame as `addr2line -f -i -C` prints it: "??" for an unknown name or
// file, line 0 for an unknown line.
struct Shown {
    std::string name = "??";
    std::string file = "??";
    u32 line = 0;
    bool operator==(const Shown&) const = default;
};

std::string describe(const std::vector<Shown>& frames) {
    std::string out;
    for (const Shown& f : frames) out += "\n    " + f.name + " @ " + f.file + ":" + std::to_string(f.line);
    return out;
}

struct Collector final : symbolize::SymbolSink {
    void symbol(const symbolize::Symbol& s) override {
        Shown f;
        Option<symbolize::SymbolName> name = s.symbol_name();
        if (name.is_some()) {
            const symbolize::SymbolName& n = name.value();
            f.name = n.demangled.is_some() ? text(n.demangled.value().as_slice()) : text(n.bytes);
        }
        if (s.filename.is_some() && s.lineno.is_some()) {
            f.file = text(s.filename.value());
            f.line = s.lineno.value();
        }
        frames.push_back(f);
    }
    std::vector<Shown> frames;
};

std::vector<Shown> resolved(usize ip) {
    Collector c;
    symbolize::resolve(ip, c);
    return c.frames;
}

bool tool_available(const std::string& tool) {
    return std::system((tool + " --version >/dev/null 2>&1").c_str()) == 0;
}

// Missing tools fail the test in CI and skip it elsewhere.
#define REQUIRE_TOOL(tool)                                                     \
    do {                                                                       \
        if (!tool_available(tool)) {                                           \
            if (std::getenv("CI") != nullptr) FAIL() << (tool) << " is missing"; \
            GTEST_SKIP() << (tool) << " is missing";                           \
        }                                                                      \
    } while (0)

// Names are compared after one demangler has shown them all.
std::string demangled(const std::string& name) {
    if (name == "??") return name;
    const symbolize::SymbolName n = symbolize::SymbolName::new_(
        Slice<const u8>(reinterpret_cast<const u8*>(name.data()), name.size()));
    return n.demangled.is_some() ? text(n.demangled.value().as_slice()) : name;
}

// The frames `addr2line` gives for each stated address of `file`.
std::vector<std::vector<Shown>> addr2line(const std::string& tool, const std::string& file,
                                          const std::vector<u64>& addresses) {
    std::string cmd = tool + " -a -f -i -e '" + file + "'";
    for (u64 a : addresses) {
        std::ostringstream s;
        s << std::hex << " 0x" << a;
        cmd += s.str();
    }
    std::vector<std::vector<Shown>> out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    std::vector<std::string> lines;
    char buffer[16384];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    ::pclose(p);
    for (usize i = 0; i < lines.size();) {
        if (lines[i].rfind("0x", 0) == 0) {
            out.emplace_back();
            ++i;
            continue;
        }
        if (out.empty() || i + 1 >= lines.size()) break;
        Shown f;
        f.name = demangled(lines[i]);
        std::string where = lines[i + 1];
        where = where.substr(0, where.find(" (discriminator"));
        const usize colon = where.rfind(':');
        if (colon != std::string::npos) {
            const std::string file_part = where.substr(0, colon);
            const std::string line_part = where.substr(colon + 1);
            if (file_part != "??" && !line_part.empty() && line_part != "?" && line_part != "0") {
                f.file = file_part;
                f.line = static_cast<u32>(std::stoul(line_part));
            }
        }
        out.back().push_back(f);
        i += 2;
    }
    // A lookup without any answer is one unknown frame.
    for (std::vector<Shown>& frames : out)
        if (frames.size() == 1 && frames[0] == Shown{}) frames.clear();
    return out;
}

std::string self_path() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<usize>(n)) : std::string();
}

std::string library_path() {
    Dl_info info{};
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(&sys::unix::compat::_dyld_image_count), &info), 0);
    return info.dli_fname;
}

// The functions `nm` lists for a file: their extents, and the addresses
// each (demangled) name stands at.
struct FileSymbols {
    std::vector<std::pair<u64, u64>> functions;  // start, size
    std::map<std::string, std::set<u64>> addresses;
};

FileSymbols symbols_of(const std::string& file) {
    FileSymbols out;
    FILE* p = ::popen(("nm -S --defined-only '" + file + "' 2>/dev/null").c_str(), "r");
    if (p == nullptr) return out;
    char line[16384];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        unsigned long long address = 0, size = 0;
        char type = 0;
        char name[16000];
        if (std::sscanf(line, "%llx %llx %c %15999s", &address, &size, &type, name) != 4 || size == 0 ||
            std::string("TtWw").find(type) == std::string::npos)
            continue;
        out.functions.push_back({address, size});
        out.addresses[demangled(name)].insert(address);
    }
    ::pclose(p);
    return out;
}

// Addresses inside the functions, spread at random (a fixed seed).
std::vector<u64> sample_addresses(const FileSymbols& symbols, usize count, u64 seed) {
    std::vector<u64> out;
    if (symbols.functions.empty()) return out;
    std::mt19937_64 rng(seed);
    while (out.size() < count) {
        const auto [start, size] = symbols.functions[rng() % symbols.functions.size()];
        out.push_back(start + rng() % size);
    }
    return out;
}

// Two names of one function: the compiler folds identical functions into
// one body with a symbol for each, and a tool may show any of them.
bool aliases(const FileSymbols& symbols, const std::string& a, const std::string& b) {
    const auto x = symbols.addresses.find(a);
    const auto y = symbols.addresses.find(b);
    if (x == symbols.addresses.end() || y == symbols.addresses.end()) return false;
    for (u64 address : x->second)
        if (y->second.count(address) != 0) return true;
    return false;
}

// Our frames agree when they are LLVM's tool's, or when there are as many
// as binutils gives and each name, file and line equals that of binutils or
// of LLVM's tool (a frame it lacks counting as unknown). binutils 2.40 is
// wrong in three ways here, which LLVM's tool is not:
// - in places it numbers DWARF 5 files from 1, naming the file listed
//   before the right one (often the unit's own source file);
// - the innermost of several frames gets the symbol-table name of the
//   function when the inlined call starts at the function's first byte;
// - the outermost of several frames gets its plain name (no scope, no
//   parameters) when its entry has no linkage name.
// Where a name comes from the symbol table, any name of the same code
// agrees (binutils takes the local alias gcc adds to a global function, for
// instance).
bool agrees(const FileSymbols& symbols, const std::vector<Shown>& ours, const std::vector<Shown>& gnu,
            const std::vector<Shown>& llvm) {
    if (ours == llvm) return true;
    if (ours.size() != gnu.size()) return false;
    for (usize i = 0; i < ours.size(); ++i) {
        const Shown& o = ours[i];
        const Shown& g = gnu[i];
        const Shown l = i < llvm.size() ? llvm[i] : Shown{};
        if (o.name != g.name && o.name != l.name && !aliases(symbols, o.name, g.name) &&
            !aliases(symbols, o.name, l.name))
            return false;
        if (o.file != g.file && o.file != l.file) return false;
        if (o.line != g.line && o.line != l.line) return false;
    }
    return true;
}

const char* const GNU_ADDR2LINE = "addr2line";
const char* const LLVM_ADDR2LINE = "llvm-addr2line-14";

usize expect_same_frames(const std::string& file, const std::vector<usize>& ips, usize bias) {
    const FileSymbols symbols = symbols_of(file);
    std::vector<u64> stated;
    for (usize ip : ips) stated.push_back(ip - 1 - bias);
    const std::vector<std::vector<Shown>> gnu = addr2line(GNU_ADDR2LINE, file, stated);
    const std::vector<std::vector<Shown>> llvm = addr2line(LLVM_ADDR2LINE, file, stated);
    EXPECT_EQ(gnu.size(), ips.size()) << "addr2line gave no answer for some addresses of " << file;
    EXPECT_EQ(llvm.size(), ips.size()) << LLVM_ADDR2LINE << " gave no answer for some addresses of " << file;
    if (gnu.size() != ips.size() || llvm.size() != ips.size()) return 0;
    usize with_lines = 0;
    usize differing = 0;
    for (usize i = 0; i < ips.size(); ++i) {
        const std::vector<Shown> ours = resolved(ips[i]);
        if (!ours.empty() && ours[0].line != 0) ++with_lines;
        if (agrees(symbols, ours, gnu[i], llvm[i])) continue;
        if (++differing <= 10) {
            ADD_FAILURE() << file << std::hex << " 0x" << stated[i] << "\n  ours:" << describe(ours)
                          << "\n  addr2line:" << describe(gnu[i]) << "\n  " << LLVM_ADDR2LINE << ":" << describe(llvm[i]);
        }
    }
    EXPECT_EQ(differing, 0u) << "of " << ips.size() << " addresses in " << file;
    return with_lines;
}

// The test binary itself: an address inside a helper inlined into its
// caller gives two frames, the helper's (its own line) and then the
// caller's (the line of the call).
TEST(SymbolizeContext, InlinedChainInThisProgram) {
    symbolize::reset_cache_for_testing();
    const usize ip = dwarf_test::caller_of_inlined_helper(1);
    const std::vector<Shown> frames = resolved(ip);
    ASSERT_EQ(frames.size(), 2u) << describe(frames);
    EXPECT_EQ(frames[0].name, "quon::dwarf_test::helper_inlined_into_caller(int)");
    EXPECT_EQ(frames[0].file, __FILE__);
    EXPECT_EQ(frames[0].line, dwarf_test::HELPER_LINE);
    EXPECT_EQ(frames[1].name, "quon::dwarf_test::caller_of_inlined_helper(int)");
    EXPECT_EQ(frames[1].file, __FILE__);
    EXPECT_EQ(frames[1].line, dwarf_test::CALLER_LINE);
}

// Every frame of a real backtrace that lies in this program or in the
// library.
TEST(SymbolizeContext, BacktraceFramesAgreeWithAddr2line) {
    REQUIRE_TOOL(GNU_ADDR2LINE);
    REQUIRE_TOOL(LLVM_ADDR2LINE);
    symbolize::reset_cache_for_testing();
    void* raw[64];
    int n = 0;
    (void)format<"{}">(dwarf_test::BacktraceTaker{raw, 64, &n});
    ASSERT_GT(n, 3);
    const std::string self = self_path();
    const std::string lib = library_path();
    Dl_info here{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&dwarf_test::backtrace_here), &here), 0);
    const usize self_base = reinterpret_cast<usize>(here.dli_fbase);
    std::vector<usize> in_self, in_lib;
    usize lib_base = 0;
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        if (::dladdr(static_cast<char*>(raw[i]) - 1, &info) == 0 || info.dli_fname == nullptr) continue;
        const usize base = reinterpret_cast<usize>(info.dli_fbase);
        if (base == self_base) {
            in_self.push_back(reinterpret_cast<usize>(raw[i]));
        } else if (info.dli_fname == lib) {
            in_lib.push_back(reinterpret_cast<usize>(raw[i]));
            lib_base = base;
        }
    }
    ASSERT_GE(in_self.size(), 3u);
    ASSERT_GE(in_lib.size(), 1u);
    EXPECT_GE(expect_same_frames(self, in_self, self_base), 3u);
    EXPECT_GE(expect_same_frames(lib, in_lib, lib_base), 1u);
}

// A few hundred addresses across the library.
TEST(SymbolizeContext, LibraryAddressesAgreeWithAddr2line) {
    REQUIRE_TOOL(GNU_ADDR2LINE);
    REQUIRE_TOOL(LLVM_ADDR2LINE);
    symbolize::reset_cache_for_testing();
    const std::string lib = library_path();
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&sys::unix::compat::_dyld_image_count), &info), 0);
    const usize base = reinterpret_cast<usize>(info.dli_fbase);
    const std::vector<u64> stated = sample_addresses(symbols_of(lib), 400, 2026);
    ASSERT_GT(stated.size(), 300u);
    std::vector<usize> ips;
    for (u64 a : stated) ips.push_back(base + a + 1);
    EXPECT_GT(expect_same_frames(lib, ips, base), 250u);
}

// The program in the older format, through a stand-in image list: its
// file's own bytes serve as the loaded header, at a made-up slide.
TEST(SymbolizeContext, OlderFormatAgreesWithAddr2line) {
    REQUIRE_TOOL(GNU_ADDR2LINE);
    REQUIRE_TOOL(LLVM_ADDR2LINE);
    Option<symbolize::Mmap> map = symbolize::Mmap::open(path::Path(ffi::OsStr(QUON_DWARF_FIXTURE)));
    ASSERT_TRUE(map.is_some());
    const Slice<const u8> bytes = map.value().bytes();
    const isize slide = isize{0x7e0000000000};
    const sys::unix::compat::ImageForTesting images[] = {{QUON_DWARF_FIXTURE, bytes.data(), bytes.len(), slide}};
    sys::unix::compat::replace_images_for_testing(Slice<const sys::unix::compat::ImageForTesting>(images, 1));
    symbolize::reset_cache_for_testing();
    std::vector<usize> ips;
    for (u64 a : sample_addresses(symbols_of(QUON_DWARF_FIXTURE), 300, 44)) ips.push_back(static_cast<usize>(slide) + a + 1);
    EXPECT_GT(expect_same_frames(QUON_DWARF_FIXTURE, ips, static_cast<usize>(slide)), 40u);
    sys::unix::compat::replace_images_for_testing({});
    symbolize::reset_cache_for_testing();
}

}  // namespace
}  // namespace quon

namespace quon {
namespace {

using symbolize::dwarf::Context;
using symbolize::dwarf::Sections;

// Frames as the context yields them, every byte of them read (so that a
// read past the data shows under the address sanitizer).
struct FrameLog final : symbolize::dwarf::FrameSink {
    void frame(const symbolize::dwarf::Frame& f) override {
        Shown s;
        if (f.name.is_some()) s.name = text(f.name.value());
        if (f.location.is_some()) {
            const symbolize::dwarf::Location& l = f.location.value();
            s.file = text(l.directory) + "|" + text(l.file);
            s.line = l.line;
        }
        frames.push_back(s);
    }
    std::vector<Shown> frames;
};

std::vector<Shown> frames_at(Context& cx, u64 address) {
    FrameLog log;
    const usize n = cx.find_frames(address, log);
    EXPECT_EQ(n, log.frames.size());
    return log.frames;
}

// DWARF bytes written by hand.
struct Bytes {
    std::vector<u8> v;
    Bytes& u8_(u64 x) { return raw(x, 1); }
    Bytes& u16_(u64 x) { return raw(x, 2); }
    Bytes& u32_(u64 x) { return raw(x, 4); }
    Bytes& u64_(u64 x) { return raw(x, 8); }
    Bytes& raw(u64 x, int n) {
        for (int i = 0; i < n; ++i) v.push_back(static_cast<u8>(x >> (8 * i)));
        return *this;
    }
    Bytes& uleb(u64 x) {
        do {
            u8 b = x & 0x7f;
            x >>= 7;
            v.push_back(static_cast<u8>(b | (x != 0 ? 0x80 : 0)));
        } while (x != 0);
        return *this;
    }
    Bytes& cstr(const std::string& s) {
        v.insert(v.end(), s.begin(), s.end());
        v.push_back(0);
        return *this;
    }
    void patch32(usize at, u64 x) {
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<u8>(x >> (8 * i));
    }
    void patch64(usize at, u64 x) {
        for (int i = 0; i < 8; ++i) v[at + i] = static_cast<u8>(x >> (8 * i));
    }
    Slice<const u8> slice() const { return Slice<const u8>(v.data(), v.size()); }
};

// Three units: a version-4 one declaring a function (its linkage name in
// .debug_str), a 64-bit version-5 one defining it through a reference into
// the first unit with a call inlined into it whose origin names itself, and
// a version-2 one with 4-byte addresses defining it once more.
struct Crafted {
    Bytes info, abbrev, str;
    usize b_dies_start = 0;  // offset of unit B's first entry
    usize b_end = 0;

    Crafted() {
        str.cstr("_ZN7crafted8functionEv");
        // 1: unit with code; 2: declaration; 3: definition by reference;
        // 4: inlined call; 5: unit without code; 6: origin loop; 7: a
        // completed declaration naming itself.
        abbrev.uleb(1).uleb(0x11).u8_(1).uleb(0x11).uleb(0x01).uleb(0x12).uleb(0x06).uleb(0).uleb(0);
        abbrev.uleb(2).uleb(0x2e).u8_(0).uleb(0x6e).uleb(0x0e).uleb(0x03).uleb(0x08).uleb(0).uleb(0);
        abbrev.uleb(3).uleb(0x2e).u8_(1).uleb(0x11).uleb(0x01).uleb(0x12).uleb(0x06).uleb(0x47).uleb(0x10).uleb(0).uleb(0);
        abbrev.uleb(4).uleb(0x1d).u8_(0).uleb(0x11).uleb(0x01).uleb(0x12).uleb(0x06).uleb(0x31).uleb(0x13).uleb(0).uleb(0);
        abbrev.uleb(5).uleb(0x11).u8_(1).uleb(0).uleb(0);
        abbrev.uleb(6).uleb(0x2e).u8_(0).uleb(0x31).uleb(0x13).uleb(0).uleb(0);
        abbrev.uleb(7).uleb(0x2e).u8_(0).uleb(0x11).uleb(0x01).uleb(0x12).uleb(0x06).uleb(0x47).uleb(0x13).uleb(0).uleb(0);
        abbrev.uleb(0);

        // Unit A: version 4, 32-bit offsets.
        info.u32_(0).u16_(4).u32_(0).u8_(8);
        info.uleb(5);
        const usize declaration = info.v.size();
        info.uleb(2).u32_(0).cstr("function");
        info.u8_(0);
        info.patch32(0, info.v.size() - 4);

        // Unit B: version 5, 64-bit offsets.
        const usize b = info.v.size();
        info.u32_(0xffffffff).u64_(0).u16_(5).u8_(1).u8_(8).u64_(0);
        b_dies_start = info.v.size();
        info.uleb(1).u64_(0x1000).u32_(0x200);
        info.uleb(3).u64_(0x1000).u32_(0x100).u64_(declaration);
        info.uleb(4).u64_(0x1010).u32_(0x20);
        const usize origin_field = info.v.size();
        info.u32_(0);
        info.u8_(0);  // end of the definition's children
        const usize looping = info.v.size() - b;
        info.patch32(origin_field, looping);
        info.uleb(6).u32_(looping);
        const usize self_declaration = info.v.size() - b;
        info.uleb(7).u64_(0x1100).u32_(0x80).u32_(self_declaration);
        info.u8_(0);
        b_end = info.v.size();
        info.patch64(b + 4, info.v.size() - b - 12);

        // Unit C: version 2, 4-byte addresses (and so 4-byte DW_FORM_ref_addr).
        const usize c = info.v.size();
        info.u32_(0).u16_(2).u32_(0).u8_(4);
        info.uleb(1).u32_(0x3000).u32_(0x100);
        info.uleb(3).u32_(0x3000).u32_(0x10).u32_(declaration);
        info.u8_(0);
        info.u8_(0);
        info.patch32(c, info.v.size() - c - 4);
    }

    Sections sections(Slice<const u8> info_bytes) const {
        Sections s{};
        s.debug_info = info_bytes;
        s.debug_abbrev = abbrev.slice();
        s.debug_str = str.slice();
        return s;
    }
};

TEST(SymbolizeContext, HandWrittenUnits) {
    const Crafted crafted;
    Option<Context> cx = Context::new_(crafted.sections(crafted.info.slice()));
    ASSERT_TRUE(cx.is_some());
    Context& c = cx.value();
    const std::string linkage = "_ZN7crafted8functionEv";
    // Inside the inlined call: its origin loops (no name), then the
    // function, named through DW_FORM_ref_addr into the first unit.
    std::vector<Shown> f = frames_at(c, 0x1018);
    ASSERT_EQ(f.size(), 2u) << describe(f);
    EXPECT_EQ(f[0].name, "??");
    EXPECT_EQ(f[1].name, linkage);
    EXPECT_EQ(f[1].file, "??");  // no line table
    f = frames_at(c, 0x1050);
    ASSERT_EQ(f.size(), 1u) << describe(f);
    EXPECT_EQ(f[0].name, linkage);
    // A completed declaration naming itself ends without a name.
    f = frames_at(c, 0x1120);
    ASSERT_EQ(f.size(), 1u) << describe(f);
    EXPECT_EQ(f[0].name, "??");
    // Version 2, 4-byte addresses.
    f = frames_at(c, 0x300f);
    ASSERT_EQ(f.size(), 1u) << describe(f);
    EXPECT_EQ(f[0].name, linkage);
    EXPECT_TRUE(frames_at(c, 0x3010).empty());  // the unit's code but no function: no line table either
    EXPECT_TRUE(frames_at(c, 0x5000).empty());
    EXPECT_TRUE(frames_at(c, 0x0fff).empty());
}

// A unit with an entry of unknown abbreviation loses its frames, and only
// its own.
TEST(SymbolizeContext, AMalformedUnitLosesOnlyItsOwnFrames) {
    Crafted crafted;
    Bytes damaged = crafted.info;
    damaged.v[crafted.b_end - 1] = 0x7f;  // the last entry of unit B: no such code
    Option<Context> cx = Context::new_(crafted.sections(damaged.slice()));
    ASSERT_TRUE(cx.is_some());
    EXPECT_TRUE(frames_at(cx.value(), 0x1018).empty());
    EXPECT_TRUE(frames_at(cx.value(), 0x1050).empty());
    const std::vector<Shown> f = frames_at(cx.value(), 0x3008);
    ASSERT_EQ(f.size(), 1u) << describe(f);
    EXPECT_EQ(f[0].name, "_ZN7crafted8functionEv");
    // Every truncation of the units: lookups return.
    for (usize len = 0; len <= crafted.info.v.size(); ++len) {
        Option<Context> t = Context::new_(crafted.sections(Slice<const u8>(crafted.info.v.data(), len)));
        for (u64 a : {0x1018, 0x1120, 0x3008}) (void)frames_at(t.value(), a);
    }
}

// Damaged copies of real debugging sections (both formats), with a fixed
// seed: flipped bytes, truncations, extreme counts and offsets. Every
// lookup returns, with frames or without.
TEST(SymbolizeContext, DamagedSectionsNeverCrash) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr int ROUNDS_PER_FILE = 500;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr int ROUNDS_PER_FILE = 500;
#else
    constexpr int ROUNDS_PER_FILE = 1500;
#endif
#else
    constexpr int ROUNDS_PER_FILE = 1500;
#endif
    std::mt19937_64 rng(1414);
    for (const char* file : {QUON_BACKTRACE_PROBE, QUON_DWARF_FIXTURE}) {
        SCOPED_TRACE(file);
        Option<symbolize::Mmap> map = symbolize::Mmap::open(path::Path(ffi::OsStr(str::from_c_str(file))));
        ASSERT_TRUE(map.is_some());
        Option<symbolize::elf::Object> object = symbolize::elf::Object::parse(map.value().bytes());
        ASSERT_TRUE(object.is_some());
        auto get = [&](const char* name) {
            Option<Slice<const u8>> s = object.value().section(str::from_c_str(name));
            return s.is_some() ? s.value() : Slice<const u8>();
        };
        Sections good{get(".debug_abbrev"), get(".debug_addr"),      get(".debug_info"),
                      get(".debug_line"),   get(".debug_line_str"),  get(".debug_ranges"),
                      get(".debug_rnglists"), get(".debug_str"),     get(".debug_str_offsets"),
                      get(".debug_aranges")};
        Slice<const u8> Sections::*const fields[] = {
            &Sections::debug_abbrev,   &Sections::debug_addr, &Sections::debug_info,
            &Sections::debug_line,     &Sections::debug_line_str, &Sections::debug_ranges,
            &Sections::debug_rnglists, &Sections::debug_str,  &Sections::debug_str_offsets,
            &Sections::debug_aranges};
        std::vector<Slice<const u8> Sections::*> present;
        for (auto field : fields)
            if ((good.*field).len() != 0) present.push_back(field);
        ASSERT_GE(present.size(), 5u);
        std::vector<u64> addresses = sample_addresses(symbols_of(file), 64, 7);
        ASSERT_FALSE(addresses.empty());
        {
            Option<Context> clean = Context::new_(good);
            usize found = 0;
            for (u64 a : addresses) found += !frames_at(clean.value(), a).empty();
            EXPECT_GT(found, addresses.size() / 2);  // the damage hits something that works
        }
        const u32 extremes[] = {0, 1, 0x7f, 0x80, 0xff, 0x7fffffff, 0x80000000, 0xfffffff0, 0xffffffff};
        for (int round = 0; round < ROUNDS_PER_FILE; ++round) {
            const auto field = present[rng() % present.size()];
            const Slice<const u8> original = good.*field;
            std::vector<u8> bytes(original.data(), original.data() + original.len());
            usize len = bytes.size();
            switch (round % 5) {
                case 0:  // cut short
                    len = rng() % bytes.size();
                    break;
                case 1:  // a few bytes anywhere
                    for (int i = 1 + static_cast<int>(rng() % 8); i > 0; --i) bytes[rng() % bytes.size()] = static_cast<u8>(rng());
                    break;
                case 2:  // the headers at the start
                    for (int i = 1 + static_cast<int>(rng() % 4); i > 0; --i)
                        bytes[rng() % std::min<usize>(bytes.size(), 48)] = static_cast<u8>(rng());
                    break;
                case 3: {  // an extreme count, length or offset
                    const u32 v = extremes[rng() % (sizeof extremes / sizeof extremes[0])];
                    const usize at = bytes.size() < 4 ? 0 : rng() % (bytes.size() - 3);
                    for (usize i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<u8>(v >> (8 * i));
                    break;
                }
                default: {  // a run of continuation bytes: LEB128 numbers that never end
                    const usize at = rng() % bytes.size();
                    for (usize i = at; i < bytes.size() && i < at + 12; ++i) bytes[i] = 0x80 | static_cast<u8>(rng());
                    break;
                }
            }
            Sections damaged = good;
            damaged.*field = Slice<const u8>(bytes.data(), len);
            Option<Context> cx = Context::new_(damaged);
            if (cx.is_none()) continue;
            for (int i = 0; i < 3; ++i) (void)frames_at(cx.value(), addresses[rng() % addresses.size()]);
            (void)frames_at(cx.value(), rng() % 0x10000);
        }
    }
}

}  // namespace
}  // namespace quon
