/*
 * Gives the two hashing types fixed Debug texts that never read the object, so no key can reach
 * the output.
 */
#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"
#include "hosted/collections/hash/default_hasher.hpp"
#include "hosted/collections/hash/random_state.hpp"

namespace quon::fmt {

namespace {
// Stands for contents left out.
struct Elided {};
}  // namespace

template <>
struct Impl<Elided, Debug> {
    // Written without quotes, giving DefaultHasher(..).
    static Result fmt(const Elided&, Formatter& f) { return f.write_str(".."); }
};

Result Impl<collections::hash::DefaultHasher, Debug>::fmt(const collections::hash::DefaultHasher&, Formatter& f) {
    const Elided elided;
    return f.debug_tuple("DefaultHasher").field(elided).finish();
}

Result Impl<collections::hash::RandomState, Debug>::fmt(const collections::hash::RandomState&, Formatter& f) {
    // pad() applies the caller's width to the whole text.
    return f.pad("RandomState { .. }");
}

}  // namespace quon::fmt
