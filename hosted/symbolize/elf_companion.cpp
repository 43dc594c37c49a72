/*
 * Locates an image's separate debug file by spelling its build-id as a path, then maps and parses
 * that file. The result is handed out only if the file's own build-id matches the one asked for.
 */
#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/elf_companion.hpp"

#include "hosted/ffi/os_str.hpp"
#include "heap/vec/vec.hpp"

namespace quon::symbolize::elf {

namespace {

constexpr const char* DEFAULT_DEBUG_ROOT = "/usr/lib/debug";
constinit const char* DEBUG_ROOT = DEFAULT_DEBUG_ROOT;

void push_hex(Vec<u8>& out, u8 byte) {
    constexpr char DIGITS[] = "0123456789abcdef";
    out.push(static_cast<u8>(DIGITS[byte >> 4]));
    out.push(static_cast<u8>(DIGITS[byte & 0xf]));
}

void push_text(Vec<u8>& out, const char* text) {
    for (usize i = 0; text[i] != 0; ++i) out.push(static_cast<u8>(text[i]));
}

}  // namespace

Option<Companion> open_companion(Slice<const u8> build_id) {
    if (build_id.len() < 2) return None;
    Vec<u8> path;
    push_text(path, DEBUG_ROOT);
    push_text(path, "/.build-id/");
    push_hex(path, build_id[0]);
    path.push('/');
    // The first byte names the directory and the rest the file: bytes ab cd ef give
    // "/usr/lib/debug/.build-id/ab/cdef.debug" under the default root.
    for (usize i = 1; i < build_id.len(); ++i) push_hex(path, build_id[i]);
    push_text(path, ".debug");
    Option<Mmap> map = Mmap::open(path::Path(ffi::OsStr::from_bytes(path.as_slice())));
    if (map.is_none()) return None;
    Option<Object> object = Object::parse(map.value().bytes());
    if (object.is_none() || !same_bytes(object.value().build_id(), build_id)) return None;
    // The object's slices point into the mapping, so both leave together; unmapping it here would
    // leave them dangling.
    return Some(Companion{static_cast<Mmap&&>(map.value()), static_cast<Object&&>(object.value())});
}

void set_debug_root_for_testing(const char* root) { DEBUG_ROOT = root != nullptr ? root : DEFAULT_DEBUG_ROOT; }

}  // namespace quon::symbolize::elf
