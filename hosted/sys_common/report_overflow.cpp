/*
 * Looks up the calling thread's handle, keeps it in a local while its name is in use, and formats
 * the line through dumb_print.
 */
#include "hosted/sys_common/report_overflow.hpp"

#include "base/fmt/fmt.hpp"
#include "hosted/sys_common/util.hpp"
#include "hosted/thread/thread.hpp"

namespace quon::sys_common {

void report_overflow() {
    const thread::Thread current = thread::current();
    const Option<str> name = current.name();
    util::dumb_print(fmt::format_args<"\nthread '{}' has overflowed its stack\n">(
        name.is_some() ? name.value() : str("<unknown>")));
}

}  // namespace quon::sys_common
