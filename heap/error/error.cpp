/*
 * Renders string errors, boxes texts as errors, with the borrowed and copy-on-write forms both
 * passing through the owned one, and prints a chain's current error without advancing it.
 */
#include "heap/error/error.hpp"

#include "base/fmt/builders.hpp"
#include "base/option/option_debug.hpp"
#include "base/str/escape.hpp"

namespace quon::error {

fmt::Result StringError::display(fmt::Formatter& f) const { return f.pad(text_.as_str()); }
fmt::Result StringError::debug(fmt::Formatter& f) const { return fmt::Impl<str, fmt::Debug>::fmt(text_.as_str(), f); }

BoxError from_string(String&& text) { return Box<StringError>::make(static_cast<String&&>(text)); }
BoxError from_str(str text) { return from_string(String::from(text)); }
BoxError from_cow(Cow<str>&& text) { return from_string(static_cast<Cow<str>&&>(text).into_owned()); }

}  // namespace quon::error

namespace quon::fmt {

namespace {
// Lets a borrowed error sit in an Option and print through its own virtual `debug`; `e` must not
// be null, as it is dereferenced unchecked.
struct ErrorRef {
    const error::Error* e;
};
}  // namespace

template <>
struct Impl<ErrorRef, Debug> {
    static Result fmt(const ErrorRef& r, Formatter& f) { return r.e->debug(f); }
};

Result Impl<error::Chain, Debug>::fmt(const error::Chain& c, Formatter& f) {
    // An exhausted chain holds null, which must become None here before the wrapper would
    // dereference it.
    const Option<ErrorRef> current = c.current == nullptr ? Option<ErrorRef>(None) : Some(ErrorRef{c.current});
    return f.debug_struct("Chain").field("current", current).finish();
}

}  // namespace quon::fmt
