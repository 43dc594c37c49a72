// io::Error in its three representations, the system's messages and the
// decoding of error numbers into kinds.
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "hosted/io/error.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/os.hpp"
#include "support/string_sink.hpp"

// The buffer-filling form of the C library's message call.
extern "C" int __xpg_strerror_r(int code, char* buffer, size_t size);

namespace quon {
namespace {

using io::ErrorKind;
using test::render;

// The C library's own message for a number, through the buffer-filling call.
std::string libc_message(int code) {
    // Zero-filled so that turning the buffer into a std::string finds a terminator even if the
    // call stored nothing.
    char buffer[128] = {};
    const int r = ::__xpg_strerror_r(code, buffer, sizeof buffer);
    // For an unknown number the call returns a positive error value and still fills the buffer
    // with a text, so only a negative result counts as a failure here.
    EXPECT_GE(r, 0);
    return buffer;
}

TEST(ErrorStringTest, MatchesTheCLibraryForEveryNumber) {
    // The range takes in a negative number, zero, and numbers past the highest one Linux assigns,
    // so the texts for unknown numbers are compared as well as the real messages.
    for (int code = -1; code <= 200; ++code) {
        const String message = sys::unix::error_string(code);
        const std::string got(message.data(), message.len());
        EXPECT_EQ(got, libc_message(code)) << code;
        EXPECT_FALSE(got.empty()) << code;
    }
    const String unknown = sys::unix::error_string(9999);
    EXPECT_EQ(std::string(unknown.data(), unknown.len()), libc_message(9999));
}

TEST(ErrorStringDeathTest, NegativeReturnPanics) {
    // The statement runs in a child process, so the failure injected there is not left armed for
    // the tests that follow in this one.
    EXPECT_DEATH(
        {
            sys::unix::fault::fail(sys::unix::fault::Call::StrerrorR, -1);
            (void)sys::unix::error_string(2);
        },
        "panicked at 'strerror_r failure'");
}

TEST(DecodeErrorKindTest, SymbolicNumbers) {
    struct Case {
        int code;
        ErrorKind kind;
    };
    // EDEADLK is a real error number without a kind of its own, while 0, -5 and 9999 are not error
    // numbers at all; both groups must end in Other. EAGAIN and EWOULDBLOCK share one value on
    // Linux and are listed under both names.
    const Case cases[] = {
        {EPERM, ErrorKind::PermissionDenied},    {EACCES, ErrorKind::PermissionDenied},
        {ENOENT, ErrorKind::NotFound},           {EINTR, ErrorKind::Interrupted},
        {EEXIST, ErrorKind::AlreadyExists},      {EINVAL, ErrorKind::InvalidInput},
        {EPIPE, ErrorKind::BrokenPipe},          {EAGAIN, ErrorKind::WouldBlock},
        {EWOULDBLOCK, ErrorKind::WouldBlock},    {EADDRINUSE, ErrorKind::AddrInUse},
        {EADDRNOTAVAIL, ErrorKind::AddrNotAvailable}, {ECONNABORTED, ErrorKind::ConnectionAborted},
        {ECONNRESET, ErrorKind::ConnectionReset}, {ENOTCONN, ErrorKind::NotConnected},
        {ETIMEDOUT, ErrorKind::TimedOut},        {ECONNREFUSED, ErrorKind::ConnectionRefused},
        {EDEADLK, ErrorKind::Other},             {0, ErrorKind::Other},
        {-5, ErrorKind::Other},                  {9999, ErrorKind::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::unix::decode_error_kind(c.code), c.kind) << c.code;
        EXPECT_EQ(io::Error::from_raw_os_error(c.code).kind(), c.kind) << c.code;
    }
}

TEST(IoErrorTest, OsRepresentation) {
    const io::Error e = io::Error::from_raw_os_error(ENOENT);
    EXPECT_EQ(e.raw_os_error(), Option<i32>(Some(ENOENT)));
    EXPECT_EQ(e.get_ref(), nullptr);
    EXPECT_EQ(e.source(), nullptr);
    // The expected texts are built from libc_message, so the test does not depend on the wording
    // of the installed C library. With ENOENT being 2, the line ends in " (os error 2)".
    EXPECT_EQ(render<"{}">(e), libc_message(ENOENT) + " (os error " + std::to_string(ENOENT) + ")");
    EXPECT_EQ(render<"{:?}">(e), "Os { code: " + std::to_string(ENOENT) + ", kind: NotFound, message: \"" +
                                     libc_message(ENOENT) + "\" }");
    EXPECT_EQ(render<"{:#?}">(e), "Os {\n    code: " + std::to_string(ENOENT) +
                                      ",\n    kind: NotFound,\n    message: \"" + libc_message(ENOENT) + "\",\n}");
    // description() gives the fixed text of the kind, not the system's message that Display
    // prints.
    EXPECT_EQ(std::string(e.description().data(), e.description().len()), "entity not found");

    // A number that decodes to Other is still kept, and it shows up unchanged in the Display text.
    for (int code : {0, -3, 9999}) {
        const io::Error odd = io::Error::from_raw_os_error(code);
        EXPECT_EQ(odd.kind(), ErrorKind::Other);
        EXPECT_EQ(render<"{}">(odd), libc_message(code) + " (os error " + std::to_string(code) + ")");
    }
    // Only an error built around a boxed payload has something to hand out, so an Os error gives
    // None.
    Option<error::BoxError> none = io::Error::from_raw_os_error(2).into_inner();
    EXPECT_TRUE(none.is_none());
}

TEST(IoErrorTest, LastOsErrorReadsTheThreadsNumber) {
    // Set directly before the call, because another library call in between could overwrite errno.
    errno = EBADF;
    EXPECT_EQ(io::Error::last_os_error().raw_os_error(), Option<i32>(Some(EBADF)));
}

TEST(IoErrorTest, SimpleRepresentation) {
    const io::Error e = ErrorKind::UnexpectedEof;
    EXPECT_EQ(e.kind(), ErrorKind::UnexpectedEof);
    EXPECT_TRUE(e.raw_os_error().is_none());
    EXPECT_EQ(e.get_ref(), nullptr);
    EXPECT_EQ(render<"{}">(e), "unexpected end of file");
    // One nested template: the outer width does not apply.
    EXPECT_EQ(render<"{:>30}">(e), "unexpected end of file");
    EXPECT_EQ(render<"{:?}">(e), "Kind(UnexpectedEof)");
    EXPECT_EQ(render<"{:?}">(ErrorKind::WouldBlock), "WouldBlock");
}

TEST(IoErrorTest, EveryKindHasItsText) {
    // The order must follow the enumerator values, since the loop below casts the index to
    // ErrorKind: index 0 is "entity not found" and index 17 "unexpected end of file". A kind added
    // to the enum needs an entry at its place here and a higher loop bound.
    const char* texts[] = {
        "entity not found",   "permission denied",      "connection refused",   "connection reset",
        "connection aborted", "not connected",          "address in use",       "address not available",
        "broken pipe",        "entity already exists",  "operation would block", "invalid input parameter",
        "invalid data",       "timed out",              "write zero",           "operation interrupted",
        "other os error",     "unexpected end of file",
    };
    for (int k = 0; k < 18; ++k) {
        const io::Error e = static_cast<ErrorKind>(k);
        EXPECT_EQ(render<"{}">(e), texts[k]) << k;
    }
}

TEST(IoErrorTest, CustomRepresentation) {
    io::Error e = io::Error::new_(ErrorKind::InvalidInput, "data provided contains a nul byte");
    EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
    EXPECT_TRUE(e.raw_os_error().is_none());
    ASSERT_NE(e.get_ref(), nullptr);
    EXPECT_TRUE(e.get_ref()->is<error::StringError>());
    EXPECT_EQ(std::string(e.description().data(), e.description().len()), "data provided contains a nul byte");
    EXPECT_EQ(render<"{}">(e), "data provided contains a nul byte");
    // The text is 33 characters long, so a width of 36 puts three spaces before it. Here the outer
    // width does apply, unlike in the simple representation.
    EXPECT_EQ(render<"{:>36}">(e), "   data provided contains a nul byte");
    EXPECT_EQ(render<"{:?}">(e), "Custom { kind: InvalidInput, error: \"data provided contains a nul byte\" }");
    // The boxed payload is reachable through get_ref() but is not reported as a source, so a walk
    // along the sources does not show the same text twice.
    EXPECT_EQ(e.source(), nullptr);

    Option<error::BoxError> inner = static_cast<io::Error&&>(e).into_inner();
    ASSERT_TRUE(inner.is_some());
    EXPECT_EQ(render<"{}">(*inner.value()), "data provided contains a nul byte");
    // into_inner() took the box out of e through the rvalue cast; the kind stays readable and
    // get_ref() turns null.
    EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(e.get_ref(), nullptr);
}

TEST(IoErrorTest, CustomFromOwnedAndBorrowedTexts) {
    // The input holds one real tab character, which Debug prints as a backslash and a t.
    io::Error owned = io::Error::new_(ErrorKind::Other, String::from("tab\there"));
    EXPECT_EQ(render<"{:?}">(owned), "Custom { kind: Other, error: \"tab\\there\" }");
    io::Error cow = io::Error::new_(ErrorKind::TimedOut, Cow<str>::borrowed("late"));
    EXPECT_EQ(render<"{}">(cow), "late");

    // get_mut reaches the same object; moving the error moves the record.
    error::StringError* inner = owned.get_mut()->downcast_mut<error::StringError>();
    ASSERT_NE(inner, nullptr);
    io::Error moved = static_cast<io::Error&&>(owned);
    EXPECT_EQ(moved.get_ref(), inner);
    EXPECT_EQ(owned.get_ref(), nullptr);
    EXPECT_EQ(owned.kind(), ErrorKind::Other);
}

TEST(ErrorInterfaceTest, ChainWalksSources) {
    // An error that owns its cause: source() lends a pointer into the box, valid as long as the
    // Outer object lives.
    struct Outer final : error::ErrorOf<Outer> {
        error::BoxError inner = error::from_str("inner");
        const error::Error* source() const override { return inner.get(); }
        fmt::Result display(fmt::Formatter& f) const override { return f.write_str("outer"); }
        fmt::Result debug(fmt::Formatter& f) const override { return f.write_str("Outer"); }
    };
    error::BoxError outer = Box<Outer>::make();
    // The chain is given a plain pointer, so outer has to outlive it.
    error::Chain chain(outer.get());
    // next() returns the current error and steps on to its source. Before the first call the
    // current one is Outer; once "inner" has been returned there is no further source, so next()
    // gives null and Debug shows None.
    EXPECT_EQ(render<"{:?}">(chain), "Chain { current: Some(Outer) }");
    EXPECT_EQ(render<"{}">(*chain.next()), "outer");
    EXPECT_EQ(outer->cause(), outer->source());
    EXPECT_EQ(render<"{}">(*chain.next()), "inner");
    EXPECT_EQ(chain.next(), nullptr);
    EXPECT_EQ(render<"{:?}">(chain), "Chain { current: None }");
    EXPECT_FALSE(outer->is<error::StringError>());
    EXPECT_NE(outer->downcast_ref<Outer>(), nullptr);
}

}  // namespace
}  // namespace quon
