/*
 * Prints the SipHash hashers in Debug form by nesting: each wrapper writes its own name and hands
 * its inner hasher to a builder field, which leads down to the engine, its state words and an
 * empty marker. The template bodies are defined here, while the header only declares them, so code
 * elsewhere links against the instantiations at the end.
 */
#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"
#include "base/hash/sip_hasher.hpp"

namespace quon::fmt {

namespace {

// The round-count marker as a field: it holds nothing.
struct Marker {};

// Has no general body, so a further round type needs its own specialization before its hasher can
// be printed.
template <class S>
constexpr str rounds_name();
template <>
constexpr str rounds_name<hash::sip::Sip13Rounds>() {
    return "SipHasher13";
}
template <>
constexpr str rounds_name<hash::sip::Sip24Rounds>() {
    return "SipHasher24";
}

}  // namespace

template <>
struct Impl<Marker, Debug> {
    static Result fmt(const Marker&, Formatter& f) { return f.write_str("PhantomData"); }
};

Result Impl<hash::sip::Sip13Rounds, Debug>::fmt(const hash::sip::Sip13Rounds&, Formatter& f) {
    return f.write_str("Sip13Rounds");
}

Result Impl<hash::sip::Sip24Rounds, Debug>::fmt(const hash::sip::Sip24Rounds&, Formatter& f) {
    return f.write_str("Sip24Rounds");
}

Result Impl<hash::sip::State, Debug>::fmt(const hash::sip::State& s, Formatter& f) {
    return f.debug_struct("State").field("v0", s.v0).field("v2", s.v2).field("v1", s.v1).field("v3", s.v3).finish();
}

template <class S>
Result Impl<hash::sip::Hasher<S>, Debug>::fmt(const hash::sip::Hasher<S>& h, Formatter& f) {
    const Marker marker;
    return f.debug_struct("Hasher")
        .field("k0", h.k0)
        .field("k1", h.k1)
        .field("length", h.length)
        .field("state", h.state)
        .field("tail", h.tail)
        .field("ntail", h.ntail)
        .field("_marker", marker)
        .finish();
}

template <class S>
Result Impl<hash::SipHasherOf<S>, Debug>::fmt(const hash::SipHasherOf<S>& h, Formatter& f) {
    return f.debug_struct(rounds_name<S>()).field("hasher", h.inner()).finish();
}

Result Impl<hash::SipHasher, Debug>::fmt(const hash::SipHasher& h, Formatter& f) {
    return f.debug_tuple("SipHasher").field(h.inner()).finish();
}

// These match the header's `extern template` lines and must follow the definitions above; a hasher
// with another `S` needs a line in both places.
template struct Impl<hash::sip::Hasher<hash::sip::Sip13Rounds>, Debug>;
template struct Impl<hash::sip::Hasher<hash::sip::Sip24Rounds>, Debug>;
template struct Impl<hash::SipHasher13, Debug>;
template struct Impl<hash::SipHasher24, Debug>;

}  // namespace quon::fmt
