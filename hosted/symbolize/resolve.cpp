#include "hosted/symbolize/resolve.hpp"

#include "hosted/ffi/os_str.hpp"
#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/dwarf_line.hpp"
#include "hosted/symbolize/elf.hpp"
#include "hosted/symbolize/mmap.hpp"
#include "hosted/sys/unix/compat/dyld_images.hpp"

namespace quon::symbolize {

namespace {

constexpr usize MAPPINGS_CACHE_SIZE = 4;

// One opened image: the file's bytes and what was parsed from them.
struct Mapping {
    Mmap map;
    elf::Object object;
    dwarf::LineTable lines;
};

Slice<const u8> section_or_empty(const elf::Object& o, str name) {
    Option<Slice<const u8>> s = o.section(name);
    return s.is_some() ? s.value() : Slice<const u8>();
}

struct CacheEntry {
    usize library;
    Mapping* mapping;  // owned
};

struct Cache {
    Vec<Library> libraries;
    Vec<CacheEntry> mappings;  // most recently used first
};

Cache* CACHE = nullptr;

bool same_bytes(Slice<const u8> a, Slice<const u8> b) {
    if (a.len() != b.len()) return false;
    for (usize i = 0; i < a.len(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The file behind `library`, when it parses and (when the loaded image has a
// build-id) carries the same build-id: a file rebuilt since it was loaded
// would give wrong names.
Mapping* open_mapping(const Library& library) {
    Option<Mmap> map = Mmap::open(path::Path(ffi::OsStr::from_bytes(library.name.as_slice())));
    if (map.is_none()) return nullptr;
    Option<elf::Object> object = elf::Object::parse(map.value().bytes());
    if (object.is_none()) return nullptr;
    if (library.build_id.len() != 0 && !same_bytes(library.build_id.as_slice(), object.value().build_id()))
        return nullptr;
    const dwarf::LineSections sections{section_or_empty(object.value(), ".debug_line"),
                                       section_or_empty(object.value(), ".debug_line_str"),
                                       section_or_empty(object.value(), ".debug_str")};
    return new Mapping{static_cast<Mmap&&>(map.value()), static_cast<elf::Object&&>(object.value()),
                       dwarf::LineTable(sections)};
}

Mapping* mapping_for(Cache& cache, usize library) {
    for (usize i = 0; i < cache.mappings.len(); ++i) {
        if (cache.mappings[i].library != library) continue;
        const CacheEntry hit = cache.mappings[i];
        for (usize j = i; j > 0; --j) cache.mappings[j] = cache.mappings[j - 1];
        cache.mappings[0] = hit;
        return hit.mapping;
    }
    Mapping* m = open_mapping(cache.libraries[library]);
    if (m == nullptr) return nullptr;
    if (cache.mappings.len() == MAPPINGS_CACHE_SIZE) {
        delete cache.mappings[MAPPINGS_CACHE_SIZE - 1].mapping;
        (void)cache.mappings.pop();
    }
    cache.mappings.insert(0, CacheEntry{library, m});
    return m;
}

}  // namespace

Vec<Library> native_libraries() {
    using namespace sys::unix::compat;
    Vec<Library> out;
    const u32 count = _dyld_image_count();
    for (u32 i = 0; i < count; ++i) {
        const char* name = _dyld_get_image_name(i);
        const void* header = _dyld_get_image_header(i);
        if (name == nullptr || header == nullptr) continue;
        const Slice<const u8> bytes(static_cast<const u8*>(header), image_header_length(i));
        Vec<elf::Segment> segments;
        Slice<const u8> build_id;
        if (!elf::read_loaded_image(bytes, segments, build_id) || segments.len() == 0) continue;
        Library lib;
        usize len = 0;
        while (name[len] != 0) ++len;
        lib.name.extend_from_slice(Slice<const u8>(reinterpret_cast<const u8*>(name), len));
        for (const elf::Segment& s : segments)
            lib.segments.push(LibrarySegment{static_cast<usize>(s.vaddr), static_cast<usize>(s.memsz)});
        lib.bias = static_cast<usize>(_dyld_get_image_vmaddr_slide(i));
        lib.build_id.extend_from_slice(build_id);
        out.push(static_cast<Library&&>(lib));
    }
    return out;
}

void resolve(usize ip, SymbolSink& sink) {
    const usize address = ip == 0 ? 0 : ip - 1;
    if (CACHE == nullptr) {
        CACHE = new Cache{native_libraries(), Vec<CacheEntry>::with_capacity(MAPPINGS_CACHE_SIZE)};
    }
    Cache& cache = *CACHE;
    usize found = cache.libraries.len();
    for (usize i = 0; i < cache.libraries.len() && found == cache.libraries.len(); ++i) {
        const Library& lib = cache.libraries[i];
        for (const LibrarySegment& s : lib.segments) {
            const usize start = lib.bias + s.stated_virtual_memory_address;
            if (address >= start && address - start < s.len) {
                found = i;
                break;
            }
        }
    }
    if (found == cache.libraries.len()) return;
    const usize stated = address - cache.libraries[found].bias;
    Mapping* m = mapping_for(cache, found);
    if (m == nullptr) return;
    Option<Slice<const u8>> name = m->object.search_symtab(stated);
    Option<dwarf::Location> location = m->lines.find(stated);
    if (location.is_some()) {
        const dwarf::Location& l = location.value();
        Vec<u8> file = Vec<u8>::with_capacity(l.directory.len() + 1 + l.file.len());
        if (l.directory.len() != 0) {
            file.extend_from_slice(l.directory);
            if (l.directory[l.directory.len() - 1] != '/') file.push('/');
        }
        file.extend_from_slice(l.file);
        Option<u32> column = l.column != 0 ? Option<u32>(Some(l.column)) : Option<u32>(None);
        sink.symbol(Symbol{stated, name, Some(file.as_slice()), Some(l.line), column});
        return;
    }
    if (name.is_none()) return;
    sink.symbol(Symbol{stated, name, None, None, None});
}

void reset_cache_for_testing() {
    if (CACHE == nullptr) return;
    for (CacheEntry& e : CACHE->mappings) delete e.mapping;
    delete CACHE;
    CACHE = nullptr;
}

}  // namespace quon::symbolize
