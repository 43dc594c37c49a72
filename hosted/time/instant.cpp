// The Debug form of `Instant`: its raw tick reading.
#include "hosted/time/instant.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"

namespace quon::fmt {

Result Impl<time::Instant, Debug>::fmt(const time::Instant& i, Formatter& f) {
    const u64 t = i.ticks();
    return f.debug_struct("Instant").field("t", t).finish();
}

}  // namespace quon::fmt
