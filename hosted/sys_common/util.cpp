#include "hosted/sys_common/util.hpp"

#include "base/fmt/fmt.hpp"
#include "hosted/sys/unix/raw_io.hpp"

namespace quon::sys_common::util {

namespace {

// A sink over descriptor 2 that writes every byte of each piece, repeating
// interrupted calls and continuing after partial writes.
class StderrRaw final : public fmt::Write {
public:
    fmt::Result write_str(str text) override {
        const u8* p = text.bytes();
        usize left = text.len();
        while (left > 0) {
            sys::unix::WriteOutcome w = sys::unix::write_once(2, p, left);
            if (w.error != 0) {
                if (sys::unix::is_interrupted(w.error)) continue;
                return fmt::err();
            }
            if (w.written == 0) return fmt::err();
            p += w.written;
            left -= w.written;
        }
        return fmt::ok();
    }
};

}  // namespace

void dumb_print(const fmt::Arguments& arguments) {
    StderrRaw out;
    (void)fmt::write(out, arguments);
}

void abort(const fmt::Arguments& arguments) {
    dumb_print(fmt::format_args<"fatal runtime error: {}\n">(arguments));
    sys::unix::abort_internal();
}

}  // namespace quon::sys_common::util
