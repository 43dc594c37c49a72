// The mutations of `PathBuf`.
#include "hosted/path/path.hpp"

namespace quon::path {

bool PathBuf::aliases(Slice<const u8> s) const {
    const Vec<u8>& v = inner_.as_inner().as_vec();
    const usize p = reinterpret_cast<usize>(s.data());
    const usize base = reinterpret_cast<usize>(v.data());
    return s.len() != 0 && v.capacity() != 0 && p >= base && p < base + v.capacity();
}

void PathBuf::push(Path p) {
    const Slice<const u8> add = p.as_bytes();
    if (aliases(add)) {
        // A view of this very buffer: growing or emptying would pull the
        // bytes away from under it.
        const Vec<u8> copy = Vec<u8>::from_slice(add);
        push(Path::from_bytes(copy.as_slice()));
        return;
    }
    Vec<u8>& v = bytes();
    const bool need_sep = v.len() != 0 && !is_sep_byte(v.data()[v.len() - 1]);
    if (p.has_root()) {
        v.truncate(0);
    } else if (need_sep) {
        v.reserve(1 + add.len());  // one growth for both
        v.push('/');
    }
    v.extend_from_slice(add);
}

bool PathBuf::pop() {
    const Option<Path> parent = as_path().parent();
    if (parent.is_none()) return false;
    bytes().truncate(parent.value().len());
    return true;
}

void PathBuf::set_file_name(ffi::OsStr name) {
    if (aliases(name.as_bytes())) {
        const Vec<u8> copy = Vec<u8>::from_slice(name.as_bytes());
        set_file_name(ffi::OsStr::from_bytes(copy.as_slice()));
        return;
    }
    if (as_path().file_name().is_some()) (void)pop();
    push(Path(name));
}

bool PathBuf::set_extension(ffi::OsStr extension) {
    const Option<ffi::OsStr> stem = as_path().file_stem();
    if (stem.is_none()) return false;
    if (aliases(extension.as_bytes())) {
        const Vec<u8> copy = Vec<u8>::from_slice(extension.as_bytes());
        return set_extension(ffi::OsStr::from_bytes(copy.as_slice()));
    }
    // Without an extension the stem becomes the file name; `.` and `..` would
    // then name the directory itself or its parent (`a/...` would become
    // `a/..`). Such a path keeps its name.
    if (extension.is_empty() && (stem.value() == str(".") || stem.value() == str(".."))) {
        const Option<ffi::OsStr> old = as_path().extension();
        return old.is_some() && old.value().is_empty();
    }
    Vec<u8>& v = bytes();
    const usize end_of_stem = static_cast<usize>(stem.value().as_bytes().data() - v.data()) + stem.value().len();
    v.truncate(end_of_stem);
    if (!extension.is_empty()) {
        v.reserve_exact(extension.len() + 1);
        v.push('.');
        v.extend_from_slice(extension.as_bytes());
    }
    return true;
}

BoxedPath PathBuf::into_boxed_path() && {
    return BoxedPath(static_cast<PathBuf&&>(*this).into_os_string().into_boxed_os_str());
}

PathBuf PathBuf::from_boxed(BoxedPath&& boxed) {
    return PathBuf(ffi::OsString::from_boxed(static_cast<BoxedPath&&>(boxed).into_boxed_os_str()));
}

}  // namespace quon::path
