// A tour of what the runtime library can do so far.
#include "base/fmt/fmt.hpp"
#include "hosted/sys_common/util.hpp"

int main() {
    using namespace quon;
    sys_common::util::dumb_print(fmt::format_args<"[{:<8}] [{:^8}] [{:>8}]\n">(str("left"), str("mid"), str("right")));
    return 0;
}
