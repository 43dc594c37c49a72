// A tour of what the runtime library can do so far: formatting through the
// template engine (widths, fill, alignment, signs, radixes), integer forms
// and parsing, and Debug forms written with the builders, in plain and
// pretty form.
#include <unistd.h>

#include "quon.hpp"

namespace demo {

using namespace quon;

// Standard output for the demo: every piece goes straight to descriptor 1.
class Stdout final : public fmt::Write {
public:
    fmt::Result write_str(str s) override {
        const char* p = s.data();
        usize left = s.len();
        while (left > 0) {
            const ssize_t n = ::write(1, p, left);
            if (n <= 0) return fmt::err();
            p += n;
            left -= static_cast<usize>(n);
        }
        return fmt::ok();
    }
};

struct Point {
    int x;
    int y;
};

struct Shape {
    str name;
    Point corners[2];
    Option<int> layer;
};

}  // namespace demo

template <>
struct quon::fmt::Impl<demo::Point, quon::fmt::Debug> {
    static fmt::Result fmt(const demo::Point& p, Formatter& f) {
        return f.debug_struct("Point").field("x", p.x).field("y", p.y).finish();
    }
};
template <>
struct quon::fmt::Impl<demo::Shape, quon::fmt::Debug> {
    static fmt::Result fmt(const demo::Shape& s, Formatter& f) {
        return f.debug_struct("Shape")
            .field("name", s.name)
            .field("from", s.corners[0])
            .field("to", s.corners[1])
            .field("layer", s.layer)
            .finish_non_exhaustive();
    }
};

int main() {
    using namespace quon;
    demo::Stdout out;
    auto print = [&](const fmt::Arguments& a) { (void)out.write_fmt(a); };

    print(fmt::format_args<"== widths and alignment\n">());
    print(fmt::format_args<"[{:<10}] [{:^10}] [{:>10}]\n">(str("left"), str("centre"), str("right")));
    print(fmt::format_args<"[{:*^10}] [{:.5}] [{:>3$}]\n">(str("fill"), str("truncated"), str("dyn"), 7));
    print(fmt::format_args<"[{:+}] [{:08}] [{:#x}] [{:#b}] [{:o}]\n">(42, -42, 255, 5, 8));

    print(fmt::format_args<"== integers\n">());
    const i128 i128_min = static_cast<i128>(u128{1} << 127);
    print(fmt::format_args<"{} {}\n{:e} {:.2e} {:+08e} {:#x?} {:#010b}\n">(~u128{0}, i128_min, 1234500, 999, -12, 255,
                                                                         u8{5}));
    print(fmt::format_args<"{:?} {:?} {:?}\n">(num::from_str<i8>("-128"), num::from_str<u8>("256"),
                                                num::from_str_radix<u32>("zz", 36)));
    print(fmt::format_args<"{}\n">(num::from_str<num::NonZeroU32>("0").error()));

    print(fmt::format_args<"== Debug builders\n">());
    const demo::Point p{3, -4};
    const demo::Shape shape{"square", {{0, 0}, {2, 2}}, Some(1)};
    const Option<int> none;
    const Result<int, demo::Point> bad = Err(p);
    print(fmt::format_args<"{:?}\n{:?} {:?} {:?}\n">(p, Option<demo::Point>(Some(p)), none, bad));
    print(fmt::format_args<"{:?}\n{:#?}\n">(shape, shape));
    print(fmt::format_args<"{:?} {:?}\n">(str("tab\there, \"quoted\", e\u0301"), U'\''));

    print(fmt::format_args<"== strings, vectors and lossy decoding\n">());
    Vec<String> words;
    for (str w : {str("growable"), str("owned"), str("text")}) words.push(format<"<{:^10}>">(w));
    print(fmt::format_args<"{:?} (capacity {})\n">(words, words.capacity()));
    const u8 bytes[] = {'c', 'a', 'f', 0xC3, 0xA9, ' ', 0xFF, 0xE2, 0x82, '!'};
    const Slice<const u8> raw(bytes, sizeof bytes);
    const Result<str, text::Utf8Error> checked = text::from_utf8(raw);
    print(fmt::format_args<"from_utf8: {}\n">(checked.error()));
    print(fmt::format_args<"lossy: {} / {:?}\n">(String::from_utf8_lossy(raw), text::Utf8Lossy::from_bytes(raw)));

    print(fmt::format_args<"== floating point\n">());
    print(fmt::format_args<"{} {} {:e} {:.3} {:>+10.2e} {:?}\n">(0.1 + 0.2, 1e21, 6.02214076e23, 3.14159, -0.000123, 1.0));
    print(fmt::format_args<"{:?} {:?}\n">(num::dec2flt::from_str<double>("2.5e-3"), num::dec2flt::from_str<double>("1e")));

    print(fmt::format_args<"== Unicode 13.0.0 case mapping, search and sorting\n">());
    print(fmt::format_args<"{} {} {}\n">(text::to_uppercase("straße"), text::to_lowercase("ΟΔΟΣ"), text::to_lowercase("İ")));
    const str line = "the quick brown fox jumps over the lazy dog";
    print(fmt::format_args<"find fox: {:?}, rfind the: {:?}, replace: {}\n">(text::find(line, "fox"), text::rfind(line, "the"),
                                                                             text::replace(line, "the", "a")));
    Vec<str> parts;
    for (str w : text::split_whitespace(line)) parts.push(w);
    slice::sort_unstable(parts.as_mut_slice());
    print(fmt::format_args<"sorted words: {:?}\n">(parts));

    print(fmt::format_args<"== processor features\n">());
    for (const u32 bit : detect::features())
        if (detect::test(bit)) print(fmt::format_args<"{} ">(detect::Feature::to_str(bit)));
    print(fmt::format_args<"\n">());
    return 0;
}
