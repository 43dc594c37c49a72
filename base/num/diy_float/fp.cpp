#include "base/num/diy_float/fp.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/panicking/assert.hpp"

namespace quon::num::diy_float {

void Fp::normalize_to_failed(i16 target) const {
    const i32 edelta = e - target;
    QUON_ASSERT(edelta >= 0);
    // A shift by 64 or more is outside what the significand can hold.
    QUON_ASSERT(edelta < 64);
    assert_eq((f << edelta) >> edelta, f);
    __builtin_unreachable();
}

}  // namespace quon::num::diy_float

namespace quon::fmt {

Result Impl<quon::num::diy_float::Fp, Debug>::fmt(const quon::num::diy_float::Fp& v, Formatter& f) {
    return f.debug_struct("Fp").field("f", v.f).field("e", v.e).finish();
}

}  // namespace quon::fmt
