/*
 * Builds, converts and frees NUL-terminated byte strings, and writes their Debug form. The checked
 * constructors look for the first 0 byte and accept or refuse the input by its position. Vectors
 * become owned strings through `from_exact_vec` and turn back into vectors through `take_vec`,
 * both without copying. Ownership is handed on by setting the source's pointer to null, which the
 * release functions take to mean that there is nothing to free.
 */
#include "hosted/ffi/c_str.hpp"

#include "base/ascii/escape_default.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"
#include "base/panicking/entry.hpp"
#include "heap/alloc/global.hpp"
#include "hosted/sys/unix/memchr.hpp"

namespace quon::ffi {

// ---- CStr ----

Result<CStr, FromBytesWithNulError> CStr::from_bytes_with_nul(Slice<const u8> bytes) {
    const Option<usize> nul = sys::unix::memchr(0, bytes);
    if (nul.is_none()) return Err(FromBytesWithNulError(FromBytesWithNulErrorKind::not_nul_terminated()));
    // The first 0 must also be the last byte. In "ab\0" it is at 2, and 2 + 1 is the length 3; in
    // "a\0b\0" it is at 1, and 2 is not 4, so the error carries position 1.
    if (nul.value() + 1 != bytes.len())
        return Err(FromBytesWithNulError(FromBytesWithNulErrorKind::interior_nul(nul.value())));
    return Ok(CStr(bytes.data(), bytes.len()));
}

CString CStr::to_owned() const { return CString::from_exact_vec(Vec<u8>::from_slice(to_bytes_with_nul())); }

BoxedCStr CStr::to_boxed() const { return to_owned().into_boxed_c_str(); }

void CStr::clone_into(CString& target) const {
    if (target.ptr_ == ptr_) return;  // already this very string
    // This view may lie inside the target (a suffix of it): it is then no
    // longer than the target, and the overlapping copy below moves it down
    // before anything is reallocated.
    Vec<u8> buffer = target.take_vec();
    // With "hi" cloned into "hello", the buffer shrinks from 6 bytes to 3, all 3 are overwritten
    // and nothing is appended. The other way round, 3 bytes are overwritten and the remaining 3
    // appended.
    buffer.truncate(len_);
    const usize common = buffer.len();
    // A moved-from target yields an empty vector; the move is then skipped and the whole string is
    // appended below.
    if (common != 0) __builtin_memmove(buffer.data(), ptr_, common);
    buffer.extend_from_slice(Slice<const u8>(ptr_ + common, len_ - common));
    buffer.shrink_to_fit();
    target = CString::from_exact_vec(static_cast<Vec<u8>&&>(buffer));
}

CStr CStr::slice_from(usize start, Location loc) const {
    // `len_` counts the terminator: for "abc" it is 4, so start 3 gives the empty string and start
    // 4 panics.
    if (start >= len_) [[unlikely]]
        panicking::panic_bounds_check(start, len_, loc);
    return CStr(ptr_ + start, len_ - start);
}

// ---- CString ----

CString::CString() : ptr_(nullptr), len_(0) {
    // The members start as null and 0 because the move assignment below first releases the old
    // state, and null leaves it nothing to free.
    Vec<u8> one = Vec<u8>::with_capacity(1);
    one.push(0);
    *this = from_exact_vec(static_cast<Vec<u8>&&>(one));
}

Result<CString, NulError> CString::new_(Slice<const u8> bytes) {
    // Room for the terminator from the start, so that appending it neither
    // reallocates nor leaves a block to trim.
    Vec<u8> owned = Vec<u8>::with_capacity(bytes.len() + 1);
    owned.extend_from_slice(bytes);
    return new_(static_cast<Vec<u8>&&>(owned));
}

Result<CString, NulError> CString::new_(Vec<u8>&& bytes) {
    const Option<usize> nul = sys::unix::memchr(0, bytes.as_slice());
    if (nul.is_some()) return Err(NulError(nul.value(), static_cast<Vec<u8>&&>(bytes)));
    return Ok(from_vec_unchecked(static_cast<Vec<u8>&&>(bytes)));
}

CString CString::from_vec_unchecked(Vec<u8>&& bytes) {
    // Asks for just the terminator's byte; a plain push into a full vector could grow the buffer
    // by more.
    bytes.reserve_exact(1);
    bytes.push(0);
    bytes.shrink_to_fit();
    return from_exact_vec(static_cast<Vec<u8>&&>(bytes));
}

Result<CString, FromVecWithNulError> CString::from_vec_with_nul(Vec<u8>&& bytes) {
    const Option<usize> nul = sys::unix::memchr(0, bytes.as_slice());
    if (nul.is_none())
        return Err(FromVecWithNulError(FromBytesWithNulErrorKind::not_nul_terminated(), static_cast<Vec<u8>&&>(bytes)));
    if (nul.value() + 1 != bytes.len())
        return Err(FromVecWithNulError(FromBytesWithNulErrorKind::interior_nul(nul.value()),
                                       static_cast<Vec<u8>&&>(bytes)));
    return Ok(from_vec_with_nul_unchecked(static_cast<Vec<u8>&&>(bytes)));
}

CString CString::from_vec_with_nul_unchecked(Vec<u8>&& bytes) {
    bytes.shrink_to_fit();
    return from_exact_vec(static_cast<Vec<u8>&&>(bytes));
}

CString CString::from_raw(char* p) { return CString(reinterpret_cast<u8*>(p), __builtin_strlen(p) + 1); }

CString CString::from_exact_vec(Vec<u8>&& bytes) {
    // The capacity is dropped here, so it must equal the length: `release` later frees `len_`
    // bytes, and `take_vec` reports `len_` as the capacity.
    const Vec<u8>::RawParts parts = bytes.into_raw_parts();
    return CString(parts.ptr, parts.length);
}

Vec<u8> CString::take_vec() {
    if (ptr_ == nullptr) return Vec<u8>();
    Vec<u8> v = Vec<u8>::from_raw_parts(ptr_, len_, len_);
    ptr_ = nullptr;
    len_ = 0;
    return v;
}

void CString::release() {
    if (ptr_ == nullptr) return;
    // A volatile store: the block is about to be freed, and an ordinary store
    // into it would be a dead store the compiler may drop.
    *static_cast<volatile u8*>(ptr_) = 0;
    __quon_dealloc(ptr_, len_, 1);
    ptr_ = nullptr;
}

char* CString::into_raw() && {
    char* p = reinterpret_cast<char*>(ptr_);
    // From here the destructor frees nothing, and the first byte is not cleared, so the caller
    // receives the text intact.
    ptr_ = nullptr;
    len_ = 0;
    return p;
}

Result<String, IntoStringError> CString::into_string() && {
    Result<String, FromUtf8Error> r = String::from_utf8(static_cast<CString&&>(*this).into_bytes());
    if (r.is_ok()) return Ok(static_cast<String&&>(r.value()));
    // Read before the next line moves the bytes out of the error.
    const text::Utf8Error reason = r.error().utf8_error();
    // No search for a 0 byte is needed, since these bytes came from a C string; only the
    // terminator that `into_bytes` cut off has to be appended again.
    return Err(IntoStringError(from_vec_unchecked(static_cast<FromUtf8Error&&>(r.error()).into_bytes()), reason));
}

Vec<u8> CString::into_bytes() && {
    // The string must not be moved from: the vector would be empty, and its length minus 1 would
    // wrap around.
    Vec<u8> v = take_vec();
    v.set_len(v.len() - 1);  // the terminator stays in the capacity
    return v;
}

Vec<u8> CString::into_bytes_with_nul() && { return take_vec(); }

BoxedCStr CString::into_boxed_c_str() && {
    BoxedCStr boxed(ptr_, len_);
    ptr_ = nullptr;
    len_ = 0;
    return boxed;
}

// ---- BoxedCStr ----

CString BoxedCStr::into_c_string() && {
    CString owned(ptr_, len_);
    ptr_ = nullptr;
    len_ = 0;
    return owned;
}

void BoxedCStr::release() {
    // The pointer is not reset, unlike in `CString::release`: the callers are the destructor and
    // the move assignment, which overwrites it at once.
    if (ptr_ != nullptr) __quon_dealloc(ptr_, len_, 1);
}

// ---- IntoStringError ----

str IntoStringError::description() const { return "C string contained non-utf8 bytes"; }

fmt::Result IntoStringError::display(fmt::Formatter& f) const { return f.write_str(description()); }

fmt::Result IntoStringError::debug(fmt::Formatter& f) const {
    // Passes the bare `Utf8Error`, so the wrapper that serves as the source does not show in the
    // output.
    return f.debug_struct("IntoStringError").field("inner", inner_).field("error", error_.error).finish();
}

fmt::Result IntoStringError::Utf8Source::display(fmt::Formatter& f) const {
    return fmt::Impl<text::Utf8Error, fmt::Display>::fmt(error, f);
}

fmt::Result IntoStringError::Utf8Source::debug(fmt::Formatter& f) const {
    return fmt::Impl<text::Utf8Error, fmt::Debug>::fmt(error, f);
}

}  // namespace quon::ffi

namespace quon::fmt {

// Runs of bytes that print as themselves go out in one piece.
Result Impl<ffi::CStr, Debug>::fmt(const ffi::CStr& s, Formatter& f) {
    if (f.write_str("\"").is_err()) return err();
    const Slice<const u8> bytes = s.to_bytes();
    const u8* const end = bytes.data() + bytes.len();
    const u8* run = bytes.data();
    // `run` marks the start of the bytes not yet written. For a, b, 0xFF, c the third byte causes
    // "ab" and then its escape to be written, `run` moves to c, and the write after the loop sends
    // c. An empty string yields just the two quotes.
    for (const u8* p = run; p != end; ++p) {
        const ascii::EscapeDefault e = ascii::escape_default(*p);
        // An escape of length 1 is the byte itself, so a run holds only ASCII, which makes the
        // unchecked conversions to text valid.
        if (e.len() == 1) continue;
        if (p != run && f.write_str(str::from_utf8_unchecked(run, static_cast<usize>(p - run))).is_err())
            return err();
        if (f.write_str(str::from_utf8_unchecked(e.remaining(), e.len())).is_err()) return err();
        run = p + 1;
    }
    if (run != end && f.write_str(str::from_utf8_unchecked(run, static_cast<usize>(end - run))).is_err())
        return err();
    return f.write_str("\"");
}

}  // namespace quon::fmt
