// The ELF reader and address lookup on this host: symbol-table names
// against `nm`, lookups through the loaded-image list (the build-id check,
// the vdso, addresses in no image), and damaged copies of a real file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include "hosted/symbolize/elf.hpp"
#include "hosted/symbolize/mmap.hpp"
#include "hosted/symbolize/resolve.hpp"
#include "hosted/sys/unix/compat/dyld_images.hpp"

namespace quon {
namespace {

std::string library_path() {
    Dl_info info{};
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(&sys::unix::compat::_dyld_image_count), &info), 0);
    return info.dli_fname;
}

// Every defined code symbol of `file` by address, as `nm` lists them.
std::map<u64, std::set<std::string>> nm_symbols(const std::string& file, bool dynamic) {
    std::map<u64, std::set<std::string>> out;
    const std::string cmd = std::string("nm --defined-only ") + (dynamic ? "-D " : "") + "'" + file + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char line[4096];
    u64 first_code = ~u64{0};
    while (std::fgets(line, sizeof line, p) != nullptr) {
        unsigned long long address = 0;
        char type = 0;
        char name[4000];
        if (std::sscanf(line, "%llx %c %3999s", &address, &type, name) != 3) continue;
        if (std::string("TtWwi").find(type) == std::string::npos) continue;
        if ((type == 'T' || type == 't') && address < first_code) first_code = address;
        out[address].insert(std::string(name).substr(0, std::string(name).find('@')));  // no version
    }
    ::pclose(p);
    // A weak thread-local symbol is listed as "W" too, but its value is an
    // offset into the thread's block, not an address: nothing below the
    // first text symbol counts.
    while (!out.empty() && out.begin()->first < first_code) out.erase(out.begin());
    return out;
}

std::string text(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }

struct Collected final : symbolize::SymbolSink {
    void symbol(const symbolize::Symbol& s) override {
        names.push_back(s.name.is_some() ? text(s.name.value()) : "<none>");
    }
    std::vector<std::string> names;
};

std::vector<std::string> lookup(usize ip) {
    Collected c;
    symbolize::resolve(ip, c);
    return c.names;
}

// The name found for an address inside a function is one of the names `nm`
// gives for the nearest preceding address.
TEST(SymbolizeElf, SymbolTableAgreesWithNm) {
    const std::string lib = library_path();
    const std::map<u64, std::set<std::string>> reference = nm_symbols(lib, false);
    ASSERT_GT(reference.size(), 500u) << "nm gave no symbols for " << lib;
    Option<symbolize::Mmap> map = symbolize::Mmap::open(path::Path(ffi::OsStr(str::from_c_str(lib.c_str()))));
    ASSERT_TRUE(map.is_some());
    Option<symbolize::elf::Object> object = symbolize::elf::Object::parse(map.value().bytes());
    ASSERT_TRUE(object.is_some());
    EXPECT_EQ(object.value().build_id().len(), 20u);
    std::mt19937_64 rng(14);
    std::vector<u64> starts;
    for (const auto& [address, names] : reference) starts.push_back(address);
    for (int i = 0; i < 400; ++i) {
        const usize k = rng() % (starts.size() - 1);
        const u64 address = starts[k] + rng() % (starts[k + 1] - starts[k]);
        Option<Slice<const u8>> name = object.value().search_symtab(address);
        ASSERT_TRUE(name.is_some()) << std::hex << address;
        EXPECT_EQ(reference.at(starts[k]).count(text(name.value())), 1u) << std::hex << address << " " << text(name.value());
    }
    EXPECT_TRUE(object.value().search_symtab(0).is_none());
}

// A stripped library (libc here) still gives its dynamic symbols.
TEST(SymbolizeElf, DynamicSymbolsOfAStrippedLibrary) {
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::fgets), &info), 0);
    Option<symbolize::Mmap> map = symbolize::Mmap::open(path::Path(ffi::OsStr(str::from_c_str(info.dli_fname))));
    ASSERT_TRUE(map.is_some());
    Option<symbolize::elf::Object> object = symbolize::elf::Object::parse(map.value().bytes());
    ASSERT_TRUE(object.is_some());
    const u64 offset = reinterpret_cast<usize>(info.dli_saddr) - reinterpret_cast<usize>(info.dli_fbase);
    Option<Slice<const u8>> name = object.value().search_symtab(offset);
    ASSERT_TRUE(name.is_some());
    EXPECT_EQ(nm_symbols(info.dli_fname, true).at(offset).count(text(name.value())), 1u) << text(name.value());
}

[[gnu::noinline]] int symbolize_marker_function(int x) { return x * 3 + 1; }

TEST(SymbolizeElf, LookupsThroughTheImageList) {
    symbolize::reset_cache_for_testing();
    const usize here = reinterpret_cast<usize>(&symbolize_marker_function);
    // An address just inside the function (as a return address would be).
    const std::vector<std::string> names = lookup(here + 2);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("symbolize_marker_function"), std::string::npos) << names[0];
    const usize in_library = reinterpret_cast<usize>(&sys::unix::compat::_dyld_image_count);
    // The function the address lies in is the outermost frame (calls inlined
    // into it come first).
    const std::vector<std::string> in_lib = lookup(in_library + 2);
    ASSERT_FALSE(in_lib.empty());
    EXPECT_EQ(in_lib.back(), "_ZN4quon3sys4unix6compat17_dyld_image_countEv");
    // No image, an anonymous mapping, the vdso (no file): nothing.
    EXPECT_TRUE(lookup(0).empty());
    EXPECT_TRUE(lookup(1).empty());
    std::vector<char> heap(64);
    EXPECT_TRUE(lookup(reinterpret_cast<usize>(heap.data()) + 8).empty());
    if (const usize vdso = ::getauxval(AT_SYSINFO_EHDR); vdso != 0) {
        EXPECT_TRUE(lookup(vdso + 0x100).empty());
    }
}

// A file whose build-id differs from the loaded image's gives nothing (it
// is not the file that was loaded); a header without one trusts the file.
TEST(SymbolizeElf, BuildIdMustMatchTheLoadedImage) {
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&sys::unix::compat::_dyld_image_count), &info), 0);
    const u8* header = static_cast<const u8*>(info.dli_fbase);
    // The library's own header: loaded at its base, slide = base (its first
    // segment starts at 0).
    const isize slide = reinterpret_cast<isize>(info.dli_fbase);
    const std::string other = QUON_BACKTRACE_PROBE;
    const sys::unix::compat::ImageForTesting images[] = {
        {other.c_str(), header, 4096, slide},
    };
    sys::unix::compat::replace_images_for_testing(Slice<const sys::unix::compat::ImageForTesting>(images, 1));
    symbolize::reset_cache_for_testing();
    const usize in_library = reinterpret_cast<usize>(&sys::unix::compat::_dyld_image_count);
    EXPECT_TRUE(lookup(in_library + 2).empty());
    const std::string self = info.dli_fname;
    const sys::unix::compat::ImageForTesting right[] = {{self.c_str(), header, 4096, slide}};
    sys::unix::compat::replace_images_for_testing(Slice<const sys::unix::compat::ImageForTesting>(right, 1));
    symbolize::reset_cache_for_testing();
    const std::vector<std::string> found = lookup(in_library + 2);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back(), "_ZN4quon3sys4unix6compat17_dyld_image_countEv");
    sys::unix::compat::replace_images_for_testing({});
    symbolize::reset_cache_for_testing();
}

// Damaged copies of a real file: every parse and lookup returns.
TEST(SymbolizeElf, DamagedCopiesNeverCrash) {
    Option<symbolize::Mmap> map = symbolize::Mmap::open(path::Path(ffi::OsStr(QUON_BACKTRACE_PROBE)));
    ASSERT_TRUE(map.is_some());
    const Slice<const u8> good = map.value().bytes();
    std::vector<u8> copy(good.data(), good.data() + good.len());
    Option<symbolize::elf::Object> clean = symbolize::elf::Object::parse(good);
    ASSERT_TRUE(clean.is_some());
    ASSERT_GT(clean.value().symbols().len(), 10u);
    // The regions worth damaging: the header, the section table, the names,
    // the symbol tables and the notes.
    std::vector<std::pair<u64, u64>> regions = {{0, 64}};
    for (const char* name : {".symtab", ".strtab", ".dynsym", ".dynstr", ".shstrtab", ".note.gnu.build-id"}) {
        const symbolize::elf::Section* s = clean.value().find_section(str::from_c_str(name));
        if (s != nullptr) regions.push_back({s->offset, s->size});
    }
    u64 shoff = 0;
    std::memcpy(&shoff, good.data() + 0x28, 8);
    regions.push_back({shoff, good.len() - shoff});
    std::mt19937_64 rng(1414);
    usize parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<u8> bad = copy;
        usize len = bad.size();
        if (round % 5 == 0) {
            len = rng() % bad.size();
        } else {
            const auto [offset, size] = regions[rng() % regions.size()];
            const int flips = 1 + static_cast<int>(rng() % 8);
            for (int i = 0; i < flips && size != 0; ++i) {
                const usize at = offset + rng() % size;
                if (at >= bad.size()) continue;
                bad[at] = round % 3 == 0 ? 0xff : static_cast<u8>(rng());
            }
        }
        Option<symbolize::elf::Object> o = symbolize::elf::Object::parse(Slice<const u8>(bad.data(), len));
        if (o.is_none()) continue;
        ++parsed;
        for (int i = 0; i < 4; ++i) (void)o.value().search_symtab(rng() % 0x10000);
        (void)o.value().section(".debug_info");
    }
    EXPECT_GT(parsed, 100u);
}

}  // namespace
}  // namespace quon
