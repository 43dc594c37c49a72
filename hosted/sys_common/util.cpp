#include "hosted/sys_common/util.hpp"

#include "base/fmt/fmt.hpp"
#include "hosted/sys/unix/calls/io.hpp"
#include "hosted/sys/unix/cvt.hpp"
#include "hosted/sys/unix/os.hpp"

namespace quon::sys_common::util {

namespace {

// Largest byte count passed to one write call.
constexpr usize WRITE_LIMIT = 2147483646;

// A sink over descriptor 2 that writes every byte of each piece, repeating
// interrupted calls and continuing after partial writes. It allocates
// nothing: an error from the descriptor carries only its number.
class StderrRaw final : public fmt::Write {
public:
    fmt::Result write_str(str text) override {
        const u8* p = text.bytes();
        usize left = text.len();
        while (left > 0) {
            const usize chunk = left < WRITE_LIMIT ? left : WRITE_LIMIT;
            io::Result<isize> w = sys::unix::cvt_r([&] { return sys::unix::write(2, p, chunk); });
            if (w.is_err() || w.value() == 0) return fmt::err();
            p += w.value();
            left -= static_cast<usize>(w.value());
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
