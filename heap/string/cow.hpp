// `Cow<str>`: a text that is either borrowed or owned, so that an operation
// that usually changes nothing (lossy decoding, for one) need not copy.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/str/str.hpp"
#include "heap/string/string.hpp"

namespace quon {

template <class B>
class Cow;

template <>
class Cow<str> {
public:
    static Cow borrowed(str s) { return Cow(s); }
    static Cow owned(String&& s) { return Cow(static_cast<String&&>(s)); }

    bool is_borrowed() const { return !is_owned_; }
    bool is_owned() const { return is_owned_; }
    str as_str() const { return is_owned_ ? owned_.as_str() : borrowed_; }
    usize len() const { return as_str().len(); }
    bool is_empty() const { return as_str().is_empty(); }

    // The owned text; a borrowed one is copied with capacity equal to its length.
    String into_owned() && {
        if (is_owned_) return static_cast<String&&>(owned_);
        return String::from(borrowed_);
    }
    // The owned string, after copying a borrowed text into one.
    String& to_mut();

    // Appends `rhs`. An empty left side becomes the borrowed `rhs` (releasing
    // an owned buffer); an empty `rhs` changes nothing; otherwise a borrowed
    // left side is first copied into a string with room for both.
    Cow& operator+=(str rhs);
    // The same; an empty left side takes `rhs` over as it is, owned or borrowed.
    Cow& operator+=(Cow&& rhs);

    friend bool operator==(const Cow& a, str b) { return a.as_str() == b; }

private:
    explicit Cow(str s) : is_owned_(false), borrowed_(s), owned_() {}
    explicit Cow(String&& s) : is_owned_(true), borrowed_(), owned_(static_cast<String&&>(s)) {}

    bool is_owned_;
    str borrowed_;  // the text while borrowed
    String owned_;  // the text while owned; empty, holding no block, while borrowed
};

}  // namespace quon

namespace quon::fmt {

// Both forms show the text, as a `str` does.
template <>
struct Impl<Cow<str>, Display> {
    static Result fmt(const Cow<str>& c, Formatter& f) { return Impl<str, Display>::fmt(c.as_str(), f); }
};
template <>
struct Impl<Cow<str>, Debug> {
    static Result fmt(const Cow<str>& c, Formatter& f) { return Impl<str, Debug>::fmt(c.as_str(), f); }
};

}  // namespace quon::fmt
