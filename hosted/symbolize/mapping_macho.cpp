// The mapping of a Mach-O image. Its debugging information is found, in
// order: in a companion bundle beside the image ("<name>.dSYM", matched by
// UUID), in the image itself, or through the image's debug map in the
// object files (or archive members) its functions were compiled into.
#include "hosted/fs/read_dir.hpp"
#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/macho.hpp"
#include "hosted/symbolize/macho_archive.hpp"
#include "hosted/symbolize/mapping.hpp"

namespace quon::symbolize {

namespace {

Slice<const u8> section_or_empty(const macho::Object& o, str name) {
    Option<Slice<const u8>> s = o.section(name);
    return s.is_some() ? s.value() : Slice<const u8>();
}

dwarf::Sections dwarf_sections(const macho::Object& o) {
    return dwarf::sections_by_name([&](const char* name) { return section_or_empty(o, str::from_c_str(name)); });
}

// A parsed file: the mapping, its object and the DWARF context over the
// object's sections (which point into the mapping).
struct Parsed {
    Mmap map;
    macho::Object object;
    dwarf::Context cx;
};

// Parses the native 64-bit image in `bytes` (a slice of `map`).
Option<Parsed> parse_image(Mmap&& map, Slice<const u8> bytes) {
    Option<macho::Image> image = macho::find_header(bytes);
    if (image.is_none() || !macho::is_native(image.value().header)) return None;
    Option<macho::Object> object = macho::Object::parse(image.value());
    if (object.is_none()) return None;
    Option<dwarf::Context> cx = dwarf::Context::new_(dwarf_sections(object.value()));
    if (cx.is_none()) return None;
    return Some(Parsed{static_cast<Mmap&&>(map), static_cast<macho::Object&&>(object.value()),
                       static_cast<dwarf::Context&&>(cx.value())});
}

// The files in `dir` (a bundle's "Contents/Resources/DWARF"): the first
// whose UUID is `uuid` and that parses. The search ends at the first entry
// that cannot be read or mapped.
Option<Parsed> try_dsym_candidate(path::Path dir, Slice<const u8> uuid) {
    io::Result<fs::ReadDir> listing = fs::read_dir(dir);
    if (listing.is_err()) return None;
    for (io::Result<fs::DirEntry>& entry : listing.value()) {
        if (entry.is_err()) return None;
        Option<Mmap> map = Mmap::open(entry.value().path());
        if (map.is_none()) return None;
        const Slice<const u8> bytes = map.value().bytes();
        Option<macho::Image> image = macho::find_header(bytes);
        if (image.is_none() || !macho::is_native(image.value().header)) continue;
        Option<Slice<const u8>> id = macho::uuid(image.value());
        if (id.is_none() || !same_bytes(id.value(), uuid)) continue;
        Option<Parsed> parsed = parse_image(static_cast<Mmap&&>(map.value()), bytes);
        if (parsed.is_some()) return parsed;
    }
    return None;
}

bool ends_with_dsym(ffi::OsStr name) {
    Option<str> text = name.to_str();
    if (text.is_none()) return false;
    const Slice<const u8> b = name.as_bytes();
    static constexpr char SUFFIX[] = ".dSYM";
    constexpr usize n = sizeof SUFFIX - 1;
    if (b.len() < n) return false;
    for (usize i = 0; i < n; ++i)
        if (b[b.len() - n + i] != static_cast<u8>(SUFFIX[i])) return false;
    return true;
}

// The companion bundles in `dir`: each "*.dSYM" entry's DWARF directory,
// in listing order, until one holds a file with the image's UUID.
Option<Parsed> load_dsym(path::Path dir, Slice<const u8> uuid) {
    io::Result<fs::ReadDir> listing = fs::read_dir(dir);
    if (listing.is_err()) return None;
    for (io::Result<fs::DirEntry>& entry : listing.value()) {
        if (entry.is_err()) return None;
        if (!ends_with_dsym(entry.value().file_name().as_os_str())) continue;
        path::PathBuf candidate = entry.value().path();
        candidate.push(path::Path(str("Contents/Resources/DWARF")));
        Option<Parsed> found = try_dsym_candidate(candidate.as_path(), uuid);
        if (found.is_some()) return found;
    }
    return None;
}

// An object file of the debug map: a path, or "archive(member)". Member
// names hold no "(", so the archive's path ends at the last one; a
// directory of the path may hold one.
Option<Parsed> load_object_file(Slice<const u8> path) {
    Slice<const u8> file = path;
    Slice<const u8> member;
    bool in_archive = false;
    if (path.len() != 0 && path[path.len() - 1] == ')') {
        for (usize i = path.len() - 1; i-- > 0;) {
            if (path[i] != '(') continue;
            file = Slice<const u8>(path.data(), i);
            member = Slice<const u8>(path.data() + i + 1, path.len() - i - 2);
            in_archive = true;
            break;
        }
    }
    Option<Mmap> map = Mmap::open(path::Path::from_bytes(file));
    if (map.is_none()) return None;
    Slice<const u8> bytes = map.value().bytes();
    if (in_archive) {
        Option<Slice<const u8>> data = macho::archive_member(bytes, member);
        if (data.is_none()) return None;
        bytes = data.value();
    }
    return parse_image(static_cast<Mmap&&>(map.value()), bytes);
}

class MachoMapping final : public Mapping {
public:
    explicit MachoMapping(Parsed&& parsed) : parsed_(static_cast<Parsed&&>(parsed)) {
        const usize count = parsed_.object.object_paths().len();
        tried_.resize(count, false);
        objects_.resize(count, nullptr);
    }
    ~MachoMapping() override {
        for (Parsed* p : objects_) delete p;
    }

    usize find_frames(u64 address, dwarf::FrameSink& sink) override { return parsed_.cx.find_frames(address, sink); }

    Option<Slice<const u8>> search_symtab(u64 address) const override { return parsed_.object.search_symtab(address); }

    usize search_object_map(u64 address, dwarf::FrameSink& sink) override {
        const macho::DebugMapEntry* entry = parsed_.object.search_debug_map(address);
        if (entry == nullptr || entry->object >= objects_.len()) return 0;
        // A slot is tried once: a failed object file is not opened again.
        if (!tried_[entry->object]) {
            tried_[entry->object] = true;
            Option<Parsed> loaded = load_object_file(parsed_.object.object_paths()[entry->object]);
            if (loaded.is_some()) objects_[entry->object] = new Parsed(static_cast<Parsed&&>(loaded.value()));
        }
        Parsed* object = objects_[entry->object];
        if (object == nullptr || !object->object.is_object()) return 0;
        Option<u64> start = object->object.symbol_address(entry->name);
        if (start.is_none()) return 0;
        return object->cx.find_frames(address - entry->address + start.value(), sink);
    }

private:
    Parsed parsed_;
    Vec<bool> tried_;
    Vec<Parsed*> objects_;  // owned; one slot per object file of the debug map
};

}  // namespace

// The image must have a native 64-bit header and a UUID. A companion bundle
// with the same UUID beside it is read in its place; otherwise the image
// itself serves (its symbol table and debug map, at least).
Mapping* new_macho_mapping(Mmap&& map, const Library& library) {
    const Slice<const u8> bytes = map.bytes();
    Option<macho::Image> image = macho::find_header(bytes);
    if (image.is_none() || !macho::is_native(image.value().header)) return nullptr;
    Option<Slice<const u8>> id = macho::uuid(image.value());
    if (id.is_none()) return nullptr;
    const path::Path path = path::Path::from_bytes(library.name.as_slice());
    if (Option<path::Path> parent = path.parent(); parent.is_some()) {
        Option<Parsed> dsym = load_dsym(parent.value(), id.value());
        if (dsym.is_some()) return new MachoMapping(static_cast<Parsed&&>(dsym.value()));
    }
    Option<Parsed> own = parse_image(static_cast<Mmap&&>(map), bytes);
    if (own.is_none()) return nullptr;
    return new MachoMapping(static_cast<Parsed&&>(own.value()));
}

}  // namespace quon::symbolize
