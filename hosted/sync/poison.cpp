/*
 * Writes the fixed text that debug_lock shows when a try-lock would block.
 */
#include "hosted/sync/poison.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::fmt {

Result Impl<sync::LockedPlaceholder, Debug>::fmt(const sync::LockedPlaceholder&, Formatter& f) {
    return f.write_str("<locked>");
}

}  // namespace quon::fmt
