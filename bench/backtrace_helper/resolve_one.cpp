// The helper of the cold-lookup benchmark: a fresh process that resolves one
// address of libquon.so (given as the file states it, in hexadecimal) to its
// function names, file and line, then prints them and exits.
//   resolve_one quon ADDRESS   - through the library's own lookup;
//   resolve_one libdw ADDRESS  - through libdw (module name plus source
//                                line), loaded with dlopen only in this
//                                mode, so that the other mode does not pay
//                                for loading it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include "hosted/symbolize/resolve.hpp"

namespace {

using quon::usize;

struct Printer final : quon::symbolize::SymbolSink {
    void symbol(const quon::symbolize::Symbol& s) override {
        const std::string name = s.name.is_some()
                                     ? std::string(reinterpret_cast<const char*>(s.name.value().data()), s.name.value().len())
                                     : "??";
        const std::string file = s.filename.is_some() ? std::string(reinterpret_cast<const char*>(s.filename.value().data()),
                                                                    s.filename.value().len())
                                                      : "??";
        std::printf("%s\n%s:%u\n", name.c_str(), file.c_str(), s.lineno.is_some() ? s.lineno.value() : 0u);
        ++count;
    }
    int count = 0;
};

int with_quon(usize address) {
    Printer p;
    quon::symbolize::resolve(address + 1, p);  // the byte before a return address is looked up
    return p.count != 0 ? 0 : 1;
}

template <class F>
F find(void* lib, const char* name) {
    return reinterpret_cast<F>(::dlsym(lib, name));
}

int with_libdw(usize address) {
    void* lib = ::dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return 2;
    static char* debuginfo_path = nullptr;
    Dwfl_Callbacks callbacks = {};
    callbacks.find_elf = find<decltype(callbacks.find_elf)>(lib, "dwfl_linux_proc_find_elf");
    callbacks.find_debuginfo = find<decltype(callbacks.find_debuginfo)>(lib, "dwfl_standard_find_debuginfo");
    callbacks.debuginfo_path = &debuginfo_path;
    const auto begin = find<Dwfl* (*)(const Dwfl_Callbacks*)>(lib, "dwfl_begin");
    const auto report = find<int (*)(Dwfl*, pid_t)>(lib, "dwfl_linux_proc_report");
    const auto report_end = find<int (*)(Dwfl*, void*, void*)>(lib, "dwfl_report_end");
    const auto addrmodule = find<Dwfl_Module* (*)(Dwfl*, Dwarf_Addr)>(lib, "dwfl_addrmodule");
    const auto addrname = find<const char* (*)(Dwfl_Module*, GElf_Addr)>(lib, "dwfl_module_addrname");
    const auto getsrc = find<Dwfl_Line* (*)(Dwfl_Module*, Dwarf_Addr)>(lib, "dwfl_module_getsrc");
    const auto lineinfo =
        find<const char* (*)(Dwfl_Line*, Dwarf_Addr*, int*, int*, Dwarf_Word*, Dwarf_Word*)>(lib, "dwfl_lineinfo");
    if (!begin || !report || !report_end || !addrmodule || !addrname || !getsrc || !lineinfo) return 2;
    Dwfl* dwfl = begin(&callbacks);
    if (dwfl == nullptr || report(dwfl, ::getpid()) != 0 || report_end(dwfl, nullptr, nullptr) != 0) return 2;
    Dwfl_Module* m = addrmodule(dwfl, address);
    if (m == nullptr) return 1;
    const char* name = addrname(m, address);
    Dwfl_Line* line = getsrc(m, address);
    int lineno = 0;
    const char* file = line != nullptr ? lineinfo(line, nullptr, &lineno, nullptr, nullptr, nullptr) : nullptr;
    std::printf("%s\n%s:%d\n", name != nullptr ? name : "??", file != nullptr ? file : "??", lineno);
    return file != nullptr ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s quon|libdw ADDRESS\n", argv[0]);
        return 2;
    }
    Dl_info info{};
    if (::dladdr(::dlsym(RTLD_DEFAULT, "lang_start_internal"), &info) == 0) return 2;
    const usize address = reinterpret_cast<usize>(info.dli_fbase) + std::strtoull(argv[2], nullptr, 16);
    if (std::strcmp(argv[1], "quon") == 0) return with_quon(address);
    if (std::strcmp(argv[1], "libdw") == 0) return with_libdw(address);
    return 2;
}
