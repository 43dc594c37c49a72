// Members of a static archive, in the common form ("name/", with long names
// in the "//" member) and in the form whose long names precede the member's
// data ("#1/<length>").
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize::macho {

// The data of the first member of `archive` named exactly `name`. None when
// `archive` is not an archive or holds no such member; the walk stops at
// the first header that is damaged or runs past the end.
[[nodiscard]] Option<Slice<const u8>> archive_member(Slice<const u8> archive, Slice<const u8> name);

}  // namespace quon::symbolize::macho

#pragma GCC visibility pop
