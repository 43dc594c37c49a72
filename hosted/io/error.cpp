/*
 * Keeps an I/O error in one of three forms, with repr_ telling which: an OS error code, a bare
 * kind, or a raw pointer to a heap record that pairs a kind with a boxed error. Accessors and
 * formatters branch on repr_ and read the member that belongs to it. The heap record has one owner
 * at a time: a move, into_inner and release each turn the error that gives it up into Simple, so
 * the record is freed once.
 */
#include "hosted/io/error.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"
#include "base/str/escape.hpp"
#include "hosted/sys/unix/os.hpp"

namespace quon::io {

struct Error::Custom {
    ErrorKind kind;
    error::BoxError error;
};

namespace {

// Indexed by the numeric value of ErrorKind, so the order here must follow the enumerators; the
// same holds for the descriptions below.
constexpr str KIND_NAMES[] = {
    "NotFound",     "PermissionDenied", "ConnectionRefused", "ConnectionReset", "ConnectionAborted",
    "NotConnected", "AddrInUse",        "AddrNotAvailable",  "BrokenPipe",      "AlreadyExists",
    "WouldBlock",   "InvalidInput",     "InvalidData",       "TimedOut",        "WriteZero",
    "Interrupted",  "Other",            "UnexpectedEof",
};

constexpr str KIND_DESCRIPTIONS[] = {
    "entity not found",     "permission denied",       "connection refused",  "connection reset",
    "connection aborted",   "not connected",           "address in use",      "address not available",
    "broken pipe",          "entity already exists",   "operation would block", "invalid input parameter",
    "invalid data",         "timed out",               "write zero",          "operation interrupted",
    "other os error",       "unexpected end of file",
};

// Compares counts only: a missing entry fails to compile, two swapped entries do not.
// UnexpectedEof has to stay the last kind.
static_assert(sizeof(KIND_NAMES) / sizeof(str) == static_cast<usize>(ErrorKind::UnexpectedEof) + 1);
static_assert(sizeof(KIND_DESCRIPTIONS) / sizeof(str) == static_cast<usize>(ErrorKind::UnexpectedEof) + 1);

}  // namespace

str kind_description(ErrorKind kind) { return KIND_DESCRIPTIONS[static_cast<usize>(kind)]; }

Error Error::_new(ErrorKind kind, error::BoxError&& error) {
    Box<Custom> record = Box<Custom>::make(Custom{kind, static_cast<error::BoxError&&>(error)});
    Error e(kind);
    e.repr_ = Repr::Custom;
    // From here the error owns the record through a raw pointer, until release or into_inner wraps
    // it in a Box again.
    e.custom_ = static_cast<Box<Custom>&&>(record).into_raw();
    return e;
}

Error Error::last_os_error() { return from_raw_os_error(sys::unix::errno()); }

Error::Error(Error&& other) noexcept : repr_(other.repr_) {
    switch (repr_) {
        case Repr::Os: code_ = other.code_; break;
        case Repr::Simple: kind_ = other.kind_; break;
        case Repr::Custom:
            custom_ = other.custom_;
            // The moved-from error keeps its kind and owns nothing.
            other.repr_ = Repr::Simple;
            // Read through the pointer this error has just taken over, so the source can still
            // report its kind.
            other.kind_ = custom_->kind;
            break;
    }
}

Error& Error::operator=(Error&& other) noexcept {
    // Without this check a self-move would release the record and then construct from what was
    // just released.
    if (this != &other) {
        release();
        ::new (static_cast<void*>(this)) Error(static_cast<Error&&>(other));
    }
    return *this;
}

Error::~Error() { release(); }

void Error::release() {
    if (repr_ != Repr::Custom) return;
    // The temporary Box takes the record back and frees it at the end of the statement. kind_ is
    // not set here, so the error must be rebuilt or destroyed next, as both callers do.
    Box<Custom>::from_raw(custom_);
    repr_ = Repr::Simple;
}

const error::Error* Error::get_ref() const { return repr_ == Repr::Custom ? custom_->error.get() : nullptr; }
error::Error* Error::get_mut() { return repr_ == Repr::Custom ? custom_->error.get() : nullptr; }

Option<error::BoxError> Error::into_inner() && {
    if (repr_ != Repr::Custom) return None;
    // The local Box frees the record on return, after the inner error has been moved out; the kind
    // is saved first so that kind() still answers.
    Box<Custom> record = Box<Custom>::from_raw(custom_);
    repr_ = Repr::Simple;
    kind_ = record->kind;
    return Some(static_cast<error::BoxError&&>(record->error));
}

ErrorKind Error::kind() const {
    switch (repr_) {
        // The OS code is what is stored; its kind is worked out on each call.
        case Repr::Os: return sys::unix::decode_error_kind(code_);
        case Repr::Simple: return kind_;
        case Repr::Custom: return custom_->kind;
    }
    __builtin_unreachable();
}

str Error::description() const {
    if (repr_ == Repr::Custom) return custom_->error->description();
    // An OS error gets the general text of its kind here; the system's own message appears in
    // display and debug.
    return kind_description(kind());
}

const error::Error* Error::source() const { return repr_ == Repr::Custom ? custom_->error->source() : nullptr; }
const error::Error* Error::cause() const { return repr_ == Repr::Custom ? custom_->error->cause() : nullptr; }

fmt::Result Error::display(fmt::Formatter& f) const {
    switch (repr_) {
        case Repr::Os: {
            const String message = sys::unix::error_string(code_);
            // Code 2 prints as the system message followed by "(os error 2)".
            return fmt::write(f, fmt::format_args<"{} (os error {})">(message, code_));
        }
        case Repr::Simple: return f.write_fmt(fmt::format_args<"{}">(kind_description(kind_)));
        case Repr::Custom: return custom_->error->display(f);
    }
    __builtin_unreachable();
}

fmt::Result Error::debug(fmt::Formatter& f) const {
    switch (repr_) {
        case Repr::Os: {
            const ErrorKind kind = sys::unix::decode_error_kind(code_);
            const String message = sys::unix::error_string(code_);
            return f.debug_struct("Os").field("code", code_).field("kind", kind).field("message", message).finish();
        }
        // A bare kind prints as, for example, Kind(NotFound).
        case Repr::Simple: return f.debug_tuple("Kind").field(kind_).finish();
        case Repr::Custom:
            return f.debug_struct("Custom").field("kind", custom_->kind).field("error", custom_->error).finish();
    }
    __builtin_unreachable();
}

}  // namespace quon::io

namespace quon::fmt {

// A tuple without fields prints as the bare name.
Result Impl<io::ErrorKind, Debug>::fmt(const io::ErrorKind& kind, Formatter& f) {
    return f.debug_tuple(io::KIND_NAMES[static_cast<usize>(kind)]).finish();
}

}  // namespace quon::fmt
