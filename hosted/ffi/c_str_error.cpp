// The texts of the C-string errors and the conversion into `io::Error`.
#include "hosted/ffi/c_str_error.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"
#include "base/slice/slice_debug.hpp"

namespace quon::ffi {

namespace {

// Looks at the tag alone, so both answers are fixed literals; the position is left for `display`
// to add.
str kind_description(const FromBytesWithNulErrorKind& kind) {
    if (kind.tag() == FromBytesWithNulErrorKind::Tag::InteriorNul)
        return "data provided contains an interior nul byte";
    return "data provided is not nul terminated";
}

}  // namespace

str NulError::description() const { return "nul byte found in data"; }

fmt::Result NulError::display(fmt::Formatter& f) const {
    // Positions count from 0: the bytes 97, 0, 98 give a text ending in "position: 1".
    return f.write_fmt(fmt::format_args<"nul byte found in provided data at position: {}">(position_));
}

fmt::Result NulError::debug(fmt::Formatter& f) const {
    return f.debug_tuple("NulError").field(position_).field(bytes_).finish();
}

str FromBytesWithNulError::description() const { return kind_description(kind_); }

fmt::Result FromBytesWithNulError::display(fmt::Formatter& f) const {
    // A formatter that refuses the text ends the call here, so a position is never written without
    // the words before it.
    if (f.write_str(description()).is_err()) return fmt::err();
    // The other kind stores 0 as its position, which names no byte and must not be printed.
    // `interior_nul(3)` appends " at byte pos 3".
    if (kind_.tag() == FromBytesWithNulErrorKind::Tag::InteriorNul)
        return f.write_fmt(fmt::format_args<" at byte pos {}">(kind_.position()));
    return fmt::ok();
}

fmt::Result FromBytesWithNulError::debug(fmt::Formatter& f) const {
    return f.debug_struct("FromBytesWithNulError").field("kind", kind_).finish();
}

}  // namespace quon::ffi

namespace quon::io {

// The vector is released with the parameter at the end of the call.
Error from(ffi::NulError) {
    // Only the fixed message goes into the new error; the position and the bytes are dropped, so a
    // caller who needs them must read them before converting.
    return Error::new_(ErrorKind::InvalidInput, str("data provided contains a nul byte"));
}

}  // namespace quon::io

namespace quon::fmt {

Result Impl<ffi::FromBytesWithNulErrorKind, Debug>::fmt(const ffi::FromBytesWithNulErrorKind& k, Formatter& f) {
    // `FromBytesWithNulError::debug` and the `FromVecWithNulError` form below print their kind
    // field through this.
    if (k.tag() == ffi::FromBytesWithNulErrorKind::Tag::InteriorNul)
        return f.debug_tuple("InteriorNul").field(k.position()).finish();
    return f.write_str("NotNulTerminated");
}

Result Impl<ffi::FromVecWithNulError, Display>::fmt(const ffi::FromVecWithNulError& e, Formatter& f) {
    // The wording differs from `FromBytesWithNulError::display`, "at pos 3" here against "at byte
    // pos 3" there, so the two cannot share one literal.
    if (e.kind().tag() == ffi::FromBytesWithNulErrorKind::Tag::InteriorNul)
        return f.write_fmt(format_args<"data provided contains an interior nul byte at pos {}">(e.kind().position()));
    return f.write_str("data provided is not nul terminated");
}

Result Impl<ffi::FromVecWithNulError, Debug>::fmt(const ffi::FromVecWithNulError& e, Formatter& f) {
    // A view into the error's own vector, so printing copies no bytes and leaves the vector for
    // `into_bytes`.
    const Slice<const u8> bytes = e.as_bytes();
    return f.debug_struct("FromVecWithNulError").field("error_kind", e.kind()).field("bytes", bytes).finish();
}

}  // namespace quon::fmt
