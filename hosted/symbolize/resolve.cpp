#include "hosted/symbolize/resolve.hpp"

#include "hosted/symbolize/mapping.hpp"

namespace quon::symbolize {

namespace {

constexpr usize MAPPINGS_CACHE_SIZE = 4;

struct CacheEntry {
    usize library;
    Mapping* mapping;  // owned
};

struct Cache {
    Vec<Library> libraries;     // built once, never refreshed
    Vec<CacheEntry> mappings;  // most recently used first
};

Cache* MAPPINGS_CACHE = nullptr;

usize library_holding(const Cache& cache, usize address) {
    for (usize i = 0; i < cache.libraries.len(); ++i) {
        const Library& lib = cache.libraries[i];
        for (const LibrarySegment& s : lib.segments) {
            const usize start = lib.bias + s.stated_virtual_memory_address;
            if (address >= start && address - start < s.len) return i;
        }
    }
    return cache.libraries.len();
}

Mapping* mapping_for(Cache& cache, usize library) {
    for (usize i = 0; i < cache.mappings.len(); ++i) {
        if (cache.mappings[i].library != library) continue;
        const CacheEntry hit = cache.mappings[i];
        for (usize j = i; j > 0; --j) cache.mappings[j] = cache.mappings[j - 1];
        cache.mappings[0] = hit;
        return hit.mapping;
    }
    Mapping* m = Mapping::new_(cache.libraries[library]);
    if (m == nullptr) return nullptr;
    if (cache.mappings.len() == MAPPINGS_CACHE_SIZE) {
        delete cache.mappings[MAPPINGS_CACHE_SIZE - 1].mapping;
        (void)cache.mappings.pop();
    }
    cache.mappings.insert(0, CacheEntry{library, m});
    return m;
}

// Passes DWARF frames on as symbols. A frame whose function has no name in
// the debugging information takes the symbol table's name when it is the
// outermost one (the function the code was compiled in), so that a unit
// with line tables only still shows names.
class FrameForwarder final : public dwarf::FrameSink {
public:
    FrameForwarder(u64 address, const Mapping& mapping, SymbolSink& sink)
        : address_(address), mapping_(mapping), sink_(sink) {}

    void frame(const dwarf::Frame& f) override {
        if (pending_) yield(pending_frame_, false);
        pending_frame_ = f;
        pending_ = true;
    }

    // Yields the last frame, the outermost.
    void finish() {
        if (pending_) yield(pending_frame_, true);
        pending_ = false;
    }

private:
    void yield(const dwarf::Frame& f, bool outermost) {
        Option<Slice<const u8>> name = f.name;
        if (outermost && (name.is_none() || !f.linkage_name)) {
            // A plain name lacks the scope and the parameters (and the
            // part: a function's cold half has a symbol of its own): the
            // symbol table's name is the fuller one.
            Option<Slice<const u8>> sym = mapping_.search_symtab(address_);
            if (sym.is_some()) name = sym;
        }
        if (f.location.is_none()) {
            sink_.symbol(Symbol{address_, name, None, None, None});
            return;
        }
        const dwarf::Location& l = f.location.value();
        Vec<u8> file = Vec<u8>::with_capacity(l.directory.len() + 1 + l.file.len());
        if (l.directory.len() != 0) {
            file.extend_from_slice(l.directory);
            if (l.directory[l.directory.len() - 1] != '/') file.push('/');
        }
        file.extend_from_slice(l.file);
        Option<u32> column = l.column != 0 ? Option<u32>(Some(l.column)) : Option<u32>(None);
        sink_.symbol(Symbol{address_, name, Some(file.as_slice()), Some(l.line), column});
    }

    u64 address_;
    const Mapping& mapping_;
    SymbolSink& sink_;
    dwarf::Frame pending_frame_{None, None};
    bool pending_ = false;
};

}  // namespace

void resolve(usize ip, SymbolSink& sink) {
    const usize address = ip == 0 ? 0 : ip - 1;
    if (MAPPINGS_CACHE == nullptr) {
        MAPPINGS_CACHE = new Cache{native_libraries(), Vec<CacheEntry>::with_capacity(MAPPINGS_CACHE_SIZE)};
    }
    Cache& cache = *MAPPINGS_CACHE;
    const usize found = library_holding(cache, address);
    if (found == cache.libraries.len()) return;
    const u64 stated = address - cache.libraries[found].bias;
    Mapping* m = mapping_for(cache, found);
    if (m == nullptr) return;

    FrameForwarder frames(stated, *m, sink);
    usize yielded = m->find_frames(stated, frames);
    frames.finish();
    if (yielded != 0) return;
    yielded = m->search_object_map(stated, frames);
    frames.finish();
    if (yielded != 0) return;
    Option<Slice<const u8>> name = m->search_symtab(stated);
    if (name.is_none()) return;
    sink.symbol(Symbol{stated, name, None, None, None});
}

void reset_cache_for_testing() {
    if (MAPPINGS_CACHE == nullptr) return;
    for (CacheEntry& e : MAPPINGS_CACHE->mappings) delete e.mapping;
    delete MAPPINGS_CACHE;
    MAPPINGS_CACHE = nullptr;
}

}  // namespace quon::symbolize
