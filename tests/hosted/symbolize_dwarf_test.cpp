// The DWARF line-table reader: file and line of addresses across the
// library against `addr2line`, an address in this file, and damaged tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "hosted/symbolize/dwarf_line.hpp"
#include "hosted/symbolize/elf.hpp"
#include "hosted/symbolize/mmap.hpp"
#include "hosted/symbolize/resolve.hpp"
#include "hosted/sys/unix/compat/dyld_images.hpp"

namespace quon {
namespace {

using symbolize::dwarf::LineSections;
using symbolize::dwarf::LineTable;

std::string text(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }

struct Opened {
    Option<symbolize::Mmap> map = None;
    Option<symbolize::elf::Object> object = None;
    LineSections sections() const {
        auto get = [&](const char* name) {
            Option<Slice<const u8>> s = object.value().section(str::from_c_str(name));
            return s.is_some() ? s.value() : Slice<const u8>();
        };
        return {get(".debug_line"), get(".debug_line_str"), get(".debug_str")};
    }
};

Opened open(const std::string& file) {
    Opened o;
    o.map = symbolize::Mmap::open(path::Path(ffi::OsStr(str::from_c_str(file.c_str()))));
    if (o.map.is_some()) o.object = symbolize::elf::Object::parse(o.map.value().bytes());
    return o;
}

std::string shown(const Option<symbolize::dwarf::Location>& l) {
    if (l.is_none()) return "??:0";
    std::string dir = text(l.value().directory);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + text(l.value().file) + ":" + std::to_string(l.value().line);
}

std::string library_path() {
    Dl_info info{};
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(&sys::unix::compat::_dyld_image_count), &info), 0);
    return info.dli_fname;
}

// For addresses across the library's code, the row found gives the file
// and line the LLVM `addr2line` gives. (The binutils one here misreads the
// DWARF 5 file index of some rows, naming the unit's main file instead.)
TEST(SymbolizeDwarf, LinesAgreeWithAddr2line) {
    const std::string lib = library_path();
    Opened o = open(lib);
    ASSERT_TRUE(o.object.is_some());
    LineTable table(o.sections());
    const Slice<const symbolize::elf::Symbol> syms = o.object.value().symbols();
    ASSERT_GT(syms.len(), 100u);
    std::mt19937_64 rng(2026);
    std::vector<u64> addresses;
    for (int i = 0; i < 300; ++i) {
        const usize k = rng() % (syms.len() - 1);
        const u64 gap = syms[k + 1].address - syms[k].address;
        addresses.push_back(syms[k].address + (gap == 0 ? 0 : rng() % gap));
    }
    const char* tool = std::getenv("QUON_ADDR2LINE");
    if (tool == nullptr) tool = "llvm-addr2line-14";
    std::string cmd = std::string(tool) + " -e '" + lib + "'";
    for (u64 a : addresses) {
        std::ostringstream s;
        s << std::hex << " 0x" << a;
        cmd += s.str();
    }
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[8192];
    usize compared = 0;
    usize known = 0;
    for (u64 a : addresses) {
        ASSERT_NE(std::fgets(line, sizeof line, p), nullptr) << "addr2line ended early";
        std::string expected(line);
        expected = expected.substr(0, expected.find_first_of(" \n"));  // no "(discriminator N)"
        // Line 0 (code of no source line) counts as unknown, whatever file.
        if (expected == "??:?" || expected.ends_with(":0")) expected = "??:0";
        const std::string got = shown(table.find(a));
        // Padding after a function's end is in no unit's address ranges, which
        // the reference consults; this reader answers from the line table
        // alone there. Compare where the reference knows the address.
        ++compared;
        if (expected == "??:0") continue;
        ++known;
        // The directory too: version 5's directory 0 is the compilation
        // directory, and relative directories lie below it.
        EXPECT_EQ(got, expected) << std::hex << "0x" << a;
    }
    ::pclose(p);
    EXPECT_EQ(compared, addresses.size());
    EXPECT_GT(known, 150u);
}

constexpr u32 MARKER_FIRST_LINE = __LINE__ + 1;
[[gnu::noinline]] int dwarf_marker_function(int x) {
    const int first_line = __LINE__;
    return x * 7 + first_line;
}
constexpr u32 MARKER_LAST_LINE = __LINE__ - 1;

TEST(SymbolizeDwarf, AnAddressInThisFile) {
    symbolize::reset_cache_for_testing();
    struct Sink final : symbolize::SymbolSink {
        void symbol(const symbolize::Symbol& s) override {
            if (s.filename.is_some()) file = text(s.filename.value());
            if (s.lineno.is_some()) line = s.lineno.value();
            name = s.name.is_some() ? text(s.name.value()) : "";
            ++count;
        }
        std::string file, name;
        u32 line = 0;
        int count = 0;
    } sink;
    symbolize::resolve(reinterpret_cast<usize>(&dwarf_marker_function) + 6, sink);
    EXPECT_EQ(sink.count, 1);
    EXPECT_EQ(sink.file, __FILE__);
    EXPECT_GE(sink.line, MARKER_FIRST_LINE);
    EXPECT_LE(sink.line, MARKER_LAST_LINE);
    EXPECT_NE(sink.name.find("dwarf_marker_function"), std::string::npos) << sink.name;
}

// Damaged tables: every lookup returns, with a row or none.
TEST(SymbolizeDwarf, DamagedTablesNeverCrash) {
    Opened o = open(QUON_BACKTRACE_PROBE);
    ASSERT_TRUE(o.object.is_some());
    const LineSections good = o.sections();
    ASSERT_GT(good.debug_line.len(), 100u);
    std::mt19937_64 rng(77);
    for (int round = 0; round < 2000; ++round) {
        std::vector<u8> line(good.debug_line.data(), good.debug_line.data() + good.debug_line.len());
        std::vector<u8> strs(good.debug_line_str.data(), good.debug_line_str.data() + good.debug_line_str.len());
        usize len = line.size();
        switch (round % 4) {
            case 0:
                len = rng() % line.size();
                break;
            case 1:  // the unit headers
                for (int i = 0; i < 4; ++i) line[rng() % (line.size() < 80 ? line.size() : 80)] = static_cast<u8>(rng());
                break;
            case 2:
                for (int i = 0; i < 6; ++i) line[rng() % line.size()] = round % 8 == 2 ? 0xff : static_cast<u8>(rng());
                break;
            default:
                if (!strs.empty()) strs[rng() % strs.size()] = static_cast<u8>(rng());
                line[rng() % line.size()] = 0x80;
                break;
        }
        LineTable t(LineSections{Slice<const u8>(line.data(), len), Slice<const u8>(strs.data(), strs.size()),
                                 good.debug_str});
        for (int i = 0; i < 4; ++i) {
            Option<symbolize::dwarf::Location> l = t.find(rng() % 0x8000);
            if (l.is_some()) (void)shown(l);
        }
    }
}

}  // namespace
}  // namespace quon
