/*
 * Carries out the whole-path operations, mostly as direct calls into the unix layer with the path
 * taken from `get()`. Directory creation goes through `DirBuilder`, and whole-file reads and
 * writes go through a local `File`, whose descriptor is closed on every way out. An error from a
 * lower call is passed up unchanged.
 */
#include "hosted/fs/ops.hpp"

#include "hosted/fs/dir_builder.hpp"
#include "hosted/fs/file.hpp"
#include "hosted/sys/unix/fs/ops.hpp"

namespace quon::fs {

namespace {

// The file's size plus one, or 0 when it cannot be told.
usize initial_buffer_size(const File& file) {
    io::Result<Metadata> m = file.metadata();
    // The size is only a capacity hint, so a failed metadata call is not reported and the read
    // that follows decides the outcome. A 10-byte file gives 11; one that reports size 0, as many
    // in /proc do, gives 1 and the buffer grows as bytes arrive.
    return m.is_ok() ? static_cast<usize>(m.value().len()) + 1 : 0;
}

}  // namespace

io::Result<Metadata> metadata(AsPath p) { return sys::unix::fs::stat<Metadata>(p.get()); }

io::Result<Metadata> symlink_metadata(AsPath p) { return sys::unix::fs::lstat<Metadata>(p.get()); }

io::Result<Unit> create_dir(AsPath p) { return DirBuilder().create(p); }

io::Result<Unit> create_dir_all(AsPath p) { return DirBuilder().recursive(true).create(p); }

io::Result<Unit> remove_file(AsPath p) { return sys::unix::fs::unlink(p.get()); }

io::Result<Unit> remove_dir(AsPath p) { return sys::unix::fs::rmdir(p.get()); }

io::Result<Unit> rename(AsPath from, AsPath to) { return sys::unix::fs::rename(from.get(), to.get()); }

io::Result<Unit> hard_link(AsPath original, AsPath link) { return sys::unix::fs::link(original.get(), link.get()); }

io::Result<Unit> soft_link(AsPath target, AsPath link) { return sys::unix::fs::symlink(target.get(), link.get()); }

io::Result<Unit> symlink(AsPath target, AsPath link) { return sys::unix::fs::symlink(target.get(), link.get()); }

io::Result<Unit> set_permissions(AsPath p, Permissions perm) {
    return sys::unix::fs::set_perm(p.get(), perm.as_inner());
}

io::Result<path::PathBuf> read_link(AsPath p) { return sys::unix::fs::readlink(p.get()); }

io::Result<path::PathBuf> canonicalize(AsPath p) { return sys::unix::fs::canonicalize(p.get()); }

io::Result<Vec<u8>> read(AsPath p) {
    io::Result<File> opened = File::open(p);
    if (opened.is_err()) return Err(static_cast<io::Error&&>(opened.error()));
    File& file = opened.value();
    Vec<u8> bytes = Vec<u8>::with_capacity(initial_buffer_size(file));
    io::Result<usize> r = file.read_to_end(bytes);
    // Bytes read before the failure are dropped with the buffer: the caller gets the whole file or
    // an error, not a part.
    if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
    return Ok(static_cast<Vec<u8>&&>(bytes));
}

io::Result<String> read_to_string(AsPath p) {
    io::Result<File> opened = File::open(p);
    if (opened.is_err()) return Err(static_cast<io::Error&&>(opened.error()));
    File& file = opened.value();
    String text = String::with_capacity(initial_buffer_size(file));
    io::Result<usize> r = file.read_to_string(text);
    if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
    return Ok(static_cast<String&&>(text));
}

io::Result<Unit> write(AsPath p, Slice<const u8> contents) {
    io::Result<File> created = File::create(p);
    if (created.is_err()) return Err(static_cast<io::Error&&>(created.error()));
    // The old contents are already gone once `create` has succeeded, so an error here can leave
    // the file empty or partly written.
    return created.value().write_all(contents);
}

}  // namespace quon::fs
