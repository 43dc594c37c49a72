/*
 * Converts OS strings between the borrowed, growable and boxed forms. A box keeps a pointer and a
 * length but no capacity, so a vector must be exactly full when its block is handed over, and
 * `from_boxed` and `release` both rely on that.
 */
#include "hosted/ffi/os_str.hpp"

#include "heap/alloc/global.hpp"

namespace quon::ffi {

OsString OsStr::to_os_string() const { return OsString(*this); }

BoxedOsStr OsStr::to_boxed() const {
    if (len() == 0) return BoxedOsStr();
    Vec<u8> copy = Vec<u8>::from_slice(as_bytes());
    const Vec<u8>::RawParts parts = copy.into_raw_parts();
    return BoxedOsStr::from_raw(parts.ptr, parts.length);
}

void OsStr::clone_into(OsString& target) const { inner_.clone_into(target.as_mut_inner()); }

OsString OsStr::to_ascii_lowercase() const { return OsString(inner_.to_ascii_lowercase()); }
OsString OsStr::to_ascii_uppercase() const { return OsString(inner_.to_ascii_uppercase()); }

OsString OsString::from_boxed(BoxedOsStr&& boxed) {
    // Read before `into_raw`, which resets the box to length 0.
    const usize len = boxed.len();
    u8* p = static_cast<BoxedOsStr&&>(boxed).into_raw();
    return from_vec(Vec<u8>::from_raw_parts(p, len, len));
}

Result<String, OsString> OsString::into_string() && {
    Result<String, Inner> r = static_cast<Inner&&>(inner_).into_string();
    if (r.is_ok()) return Ok(static_cast<String&&>(r.value()));
    return Err(OsString(static_cast<Inner&&>(r.error())));
}

BoxedOsStr OsString::into_boxed_os_str() && {
    Vec<u8> bytes = static_cast<OsString&&>(*this).into_vec();
    // Spare capacity has to go first: 3 bytes in a block of 8 become a block of 3, the size
    // `release` later frees.
    bytes.shrink_to_fit();
    const Vec<u8>::RawParts parts = bytes.into_raw_parts();
    return BoxedOsStr::from_raw(parts.ptr, parts.length);
}

void BoxedOsStr::release() {
    // At length 0 the pointer is the dangling 1, which must not reach the deallocator.
    if (len_ != 0) __quon_dealloc(ptr_, len_, 1);
}

}  // namespace quon::ffi
