#include "hosted/sys_common/os_str_bytes.hpp"

#include "base/str/lossy.hpp"
#include "base/str/validation.hpp"
#include "hosted/sys_common/bytestring.hpp"

namespace quon::sys_common::os_str_bytes {

namespace {

constexpr u64 NONASCII_MASK = 0x8080808080808080;

// A word loaded through a byte copy, which is defined at any alignment.
inline u64 load_word(const u8* p) {
    u64 w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}

bool all_ascii_bytewise(const u8* p, usize n) {
    for (usize i = 0; i < n; ++i)
        if (p[i] >= 0x80) return false;
    return true;
}

inline u8 ascii_lower(u8 b) { return (b >= 'A' && b <= 'Z') ? static_cast<u8>(b | 0x20) : b; }
inline u8 ascii_upper(u8 b) { return (b >= 'a' && b <= 'z') ? static_cast<u8>(b & ~0x20) : b; }

template <u8 (*Map)(u8)>
Buf mapped_copy(Bytes bytes) {
    Vec<u8> out = Vec<u8>::with_capacity(bytes.len());
    u8* dst = out.data();
    for (usize i = 0; i < bytes.len(); ++i) dst[i] = Map(bytes.data()[i]);
    out.set_len(bytes.len());
    return Buf(static_cast<Vec<u8>&&>(out));
}

}  // namespace

// One unaligned word at the start, then the aligned words after it, then one
// unaligned word ending at the last byte; the words at either end may overlap
// the aligned ones, which only tests some bytes twice.
bool is_ascii(Bytes bytes) {
    constexpr usize W = sizeof(u64);
    const u8* const start = bytes.data();
    const usize len = bytes.len();
    const usize align_offset = (W - reinterpret_cast<usize>(start) % W) % W;
    if (len < W || len < align_offset) return all_ascii_bytewise(start, len);

    if (load_word(start) & NONASCII_MASK) return false;
    // The first word covered the bytes up to the first aligned address; when
    // the start is itself aligned, it covered the whole first aligned word.
    usize pos = align_offset == 0 ? W : align_offset;
    for (; pos < len - W; pos += W)
        if (load_word(start + pos) & NONASCII_MASK) return false;
    return (load_word(start + len - W) & NONASCII_MASK) == 0;
}

void make_ascii_lowercase(MutBytes bytes) {
    for (u8& b : bytes) b = ascii_lower(b);
}

void make_ascii_uppercase(MutBytes bytes) {
    for (u8& b : bytes) b = ascii_upper(b);
}

bool eq_ignore_ascii_case(Bytes a, Bytes b) {
    if (a.len() != b.len()) return false;
    for (usize i = 0; i < a.len(); ++i)
        if (ascii_lower(a.data()[i]) != ascii_lower(b.data()[i])) return false;
    return true;
}

Option<str> Slice::to_str() const {
    Result<str, text::Utf8Error> r = text::from_utf8(as_bytes());
    if (r.is_err()) return None;
    return Some(r.value());
}

Cow<str> Slice::to_string_lossy() const { return String::from_utf8_lossy(as_bytes()); }

Buf Slice::to_owned() const { return Buf(Vec<u8>::from_slice(as_bytes())); }

void Slice::clone_into(Buf& target) const {
    Vec<u8>& v = target.as_mut_vec();
    // These bytes may lie inside the target's own buffer: a view of a prefix
    // of it, for instance, or of bytes past its length. Copy them out first.
    const u8* base = v.data();
    if (len_ != 0 && ptr_ >= base && ptr_ < base + v.capacity()) {
        Vec<u8> copy = Vec<u8>::from_slice(as_bytes());
        Slice::from_u8_slice(copy.as_slice()).clone_into(target);
        return;
    }
    v.truncate(len_);
    const usize common = v.len();
    if (common != 0) __builtin_memcpy(v.data(), ptr_, common);
    v.extend_from_slice(Bytes(ptr_ + common, len_ - common));
}

Buf Slice::to_ascii_lowercase() const { return mapped_copy<ascii_lower>(as_bytes()); }
Buf Slice::to_ascii_uppercase() const { return mapped_copy<ascii_upper>(as_bytes()); }

Result<String, Buf> Buf::into_string() && {
    Result<String, FromUtf8Error> r = String::from_utf8(static_cast<Vec<u8>&&>(inner_));
    if (r.is_ok()) return Ok(static_cast<String&&>(r.value()));
    return Err(Buf(static_cast<FromUtf8Error&&>(r.error()).into_bytes()));
}

}  // namespace quon::sys_common::os_str_bytes

namespace quon::fmt {

Result Impl<sys_common::os_str_bytes::Slice, Debug>::fmt(const sys_common::os_str_bytes::Slice& s, Formatter& f) {
    return sys_common::bytestring::debug_fmt_bytestring(s.as_bytes(), f);
}

Result Impl<sys_common::os_str_bytes::Slice, Display>::fmt(const sys_common::os_str_bytes::Slice& s, Formatter& f) {
    return Impl<text::Utf8Lossy, Display>::fmt(text::Utf8Lossy::from_bytes(s.as_bytes()), f);
}

}  // namespace quon::fmt
