#include "base/chars/case.hpp"

#include "base/fmt/formatter.hpp"
#include "base/fmt/write.hpp"

namespace quon::fmt {

Result Impl<chars::CaseMappingIter, Display>::fmt(const chars::CaseMappingIter& it, Formatter& f) {
    char buf[12];
    usize n = 0;
    const char32_t* c = it.remaining();
    for (usize i = 0; i < it.len(); ++i) n += encode_utf8(c[i], buf + n);
    if (n == 0) return ok();
    return f.write_str(str::from_utf8_unchecked(buf, n));
}

}  // namespace quon::fmt
