/*
 * Carries out the steps by which a `Cow<str>` becomes owned or grows, allocating only when
 * borrowed text must be changed or extended.
 */
#include "heap/string/cow.hpp"

namespace quon {

String& Cow<str>::to_mut() {
    if (!is_owned_) {
        owned_ = String::from(borrowed_);
        is_owned_ = true;
    }
    return owned_;
}

Cow<str>& Cow<str>::operator+=(str rhs) {
    if (is_empty()) {
        owned_ = String();
        is_owned_ = false;
        borrowed_ = rhs;
        return *this;
    }
    if (rhs.is_empty()) return *this;
    if (!is_owned_) {
        String s = String::with_capacity(borrowed_.len() + rhs.len());
        s.push_str(borrowed_);
        owned_ = static_cast<String&&>(s);
        is_owned_ = true;
    }
    owned_.push_str(rhs);
    return *this;
}

Cow<str>& Cow<str>::operator+=(Cow&& rhs) {
    if (this == &rhs) {
        // Here `rhs` is this object, and the last step below would empty it after appending, so
        // the text is duplicated first: "ab" becomes "abab".
        const String copy = String::from(as_str());
        return *this += copy.as_str();
    }
    if (is_empty()) {
        *this = static_cast<Cow&&>(rhs);
        return *this;
    }
    *this += rhs.as_str();
    rhs = Cow(str());  // an owned right side is released here
    return *this;
}

}  // namespace quon
