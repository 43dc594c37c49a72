// The backtrace text layout: frame numbers, the address column, further
// symbols of one frame, the "at" lines, names that are not valid UTF-8, and
// how source paths are shortened.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hosted/backtrace/print_fmt.hpp"
#include "hosted/symbolize/symbol_debug.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using backtrace::BacktraceFmt;
using backtrace::BytesOrWideString;
using backtrace::PrintFmt;

// Feeds made-up frames, names and paths to the backtrace printer and compares its whole output, so
// no real stack is walked. layout sends a list of frames through one printer into a string sink,
// with plain_path as the callback that writes file names. The other tests call the name and path
// writers directly or render the Debug forms. Slices made here only borrow, so the strings behind
// them must live until the text has been written.
Slice<const u8> bytes_of(const std::string& s) { return Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }
Slice<const u8> bytes_of(const char* s) { return Slice<const u8>(reinterpret_cast<const u8*>(s), std::strlen(s)); }

// The unnamed pointer is the callback's context, which layout passes as null. Full style with no
// directory turns shortening off, so file names look the same in both layouts.
fmt::Result plain_path(const void*, fmt::Formatter& f, const BytesOrWideString& file) {
    return backtrace::output_filename(f, file, PrintFmt::Full, None);
}

// One symbol of a frame; a frame can have several, printed in the order given. The missing parts
// are what the layout tests vary.
struct Sym {
    const char* name;  // null: none
    const char* file;  // null: none
    Option<u32> line;
    Option<u32> column;
};

// Prints frames (each a list of symbols at an ip) with one printer.
std::string layout(PrintFmt format, const std::vector<std::pair<usize, std::vector<Sym>>>& frames) {
    test::StringSink sink;
    fmt::Formatter f(sink);
    // One printer serves all the frames because it carries the frame number from one to the next.
    BacktraceFmt bt(f, format, &plain_path, nullptr);
    std::vector<std::string> keep;
    for (const auto& [ip, symbols] : frames) {
        // Symbols printed through the same frame object share its number, and those after the
        // first are indented without one.
        backtrace::BacktraceFrameFmt frame = bt.frame();
        // A frame without symbols still needs one call, or it would leave no line in the output.
        if (symbols.empty()) (void)frame.print_raw(ip, None, None, None);
        for (const Sym& s : symbols) {
            Option<symbolize::SymbolName> name = None;
            if (s.name != nullptr) name = Some(symbolize::SymbolName{bytes_of(s.name), None});
            Option<BytesOrWideString> file = None;
            if (s.file != nullptr) file = Some(BytesOrWideString::from_bytes(bytes_of(s.file)));
            (void)frame.print_raw_with_column(ip, name, file, s.line, s.column);
        }
    }
    return sink.text;
}

TEST(BacktracePrint, FramesAndSymbolsInBothStyles) {
    // The data covers a frame with two symbols, one with none, a zero address, and symbols lacking
    // a name, a file or a line.
    const std::vector<std::pair<usize, std::vector<Sym>>> frames = {
        {0x1234, {{"inner", "/src/a.c", Some(7u), Some(3u)}, {"outer", "/src/b.c", Some(9u), None}}},
        {0x5678, {}},
        {0, {}},
        {0x9abc, {{"plain", nullptr, Some(1u), None}, {nullptr, "/src/c.c", None, None}}},
    };
    // The zero address is left out in the short style but still uses up number 2, so the list goes
    // from 1 to 3. An "at" line needs both a file and a line number: "plain" has no file and the
    // nameless symbol has no line. The column is optional.
    EXPECT_EQ(layout(PrintFmt::Short, frames),
              "   0: inner\n"
              "             at /src/a.c:7:3\n"
              "      outer\n"
              "             at /src/b.c:9\n"
              "   1: <unknown>\n"
              "   3: plain\n"
              "      <unknown>\n");
    // The full style keeps the zero address and adds a column 18 characters wide, enough for "0x"
    // and 16 digits; 0x1234 is therefore padded with 12 spaces. Later symbols and "at" lines shift
    // right to match.
    EXPECT_EQ(layout(PrintFmt::Full, frames),
              "   0:             0x1234 - inner\n"
              "                               at /src/a.c:7:3\n"
              "                           outer\n"
              "                               at /src/b.c:9\n"
              "   1:             0x5678 - <unknown>\n"
              "   2:                0x0 - <unknown>\n"
              "   3:             0x9abc - plain\n"
              "                           <unknown>\n");
}

TEST(BacktracePrint, WideFrameNumbersAndAddresses) {
    // Numbers start at 0, so the last frame is 12344. That is one digit more than the
    // four-character field, which must widen instead of cutting the number.
    std::vector<std::pair<usize, std::vector<Sym>>> frames(12345, {0xffffffffffffffff, {}});
    const std::string text = layout(PrintFmt::Full, frames);
    EXPECT_NE(text.find("\n12344: 0xffffffffffffffff - <unknown>\n"), std::string::npos);
    // 36 characters are the whole first line: 6 for the number part, 18 for the address, 3 for the
    // dash and 9 for the name.
    EXPECT_EQ(text.substr(0, 36), "   0: 0xffffffffffffffff - <unknown>");
}

// The valid pieces of a broken name stay; each broken sequence, an
// incomplete one at the end too, is one U+FFFD.
TEST(BacktracePrint, NamesThatAreNotUtf8) {
    struct Case {
        std::string raw;
        std::string shown;
    };
    // Some literals are split because a hex escape takes every hex digit after it: without the
    // break, "\xff" followed by "cd" would be read as one oversized escape.
    const std::vector<Case> cases = {
        {"plain_name", "plain_name"},
        {"ab\xff" "cd", "ab\xEF\xBF\xBD" "cd"},
        {"\xff\xfe" "x", "\xEF\xBF\xBD\xEF\xBF\xBD" "x"},
        {"tail\xe2\x82", "tail\xEF\xBF\xBD"},
        {"\xc3", "\xEF\xBF\xBD"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        test::StringSink sink;
        fmt::Formatter f(sink);
        ASSERT_TRUE(backtrace::write_symbol_name(f, symbolize::SymbolName{bytes_of(c.raw), None}, true).is_ok());
        EXPECT_EQ(sink.text, c.shown) << c.raw;
    }
}

TEST(BacktracePrint, PathsUnderTheCurrentDirectory) {
    // The directory that the short style replaces with "." when a file lies under it.
    const path::Path cwd(ffi::OsStr("/home/me/proj"));
    struct Case {
        std::string file;
        PrintFmt format;
        bool with_cwd;
        std::string shown;
    };
    // Shortening happens only in the short style, with a directory given and a path under it.
    // Doubled slashes and "." parts are ignored in the comparison. The path with the byte 0xFF
    // lies under the directory too, but is not valid UTF-8, so it is printed in full with a
    // replacement character.
    const std::vector<Case> cases = {
        {"/home/me/proj/src/a.c", PrintFmt::Short, true, "./src/a.c"},
        {"/home/me/proj/src/a.c", PrintFmt::Full, true, "/home/me/proj/src/a.c"},
        {"/home/me/proj/src/a.c", PrintFmt::Short, false, "/home/me/proj/src/a.c"},
        {"/home/me/project/a.c", PrintFmt::Short, true, "/home/me/project/a.c"},  // components, not bytes
        {"/home/me//proj/./b.c", PrintFmt::Short, true, "./b.c"},
        {"src/a.c", PrintFmt::Short, true, "src/a.c"},
        {"", PrintFmt::Short, true, ""},
        {"/home/me/proj/x\xff.c", PrintFmt::Short, true, "/home/me/proj/x\xEF\xBF\xBD.c"},
        {"/elsewhere/y\xff.c", PrintFmt::Full, true, "/elsewhere/y\xEF\xBF\xBD.c"},
    };
    for (const Case& c : cases) {
        test::StringSink sink;
        fmt::Formatter f(sink);
        // The empty case spells out its type because both arms of the conditional must yield one
        // type.
        const Option<path::Path> dir = c.with_cwd ? Some(cwd) : Option<path::Path>(None);
        ASSERT_TRUE(backtrace::output_filename(f, BytesOrWideString::from_bytes(bytes_of(c.file)), c.format, dir).is_ok());
        EXPECT_EQ(sink.text, c.shown) << c.file;
    }
    test::StringSink sink;
    fmt::Formatter f(sink);
    // File names in 16-bit units are not converted here: even plain letters come out as
    // "<unknown>".
    const u16 wide[] = {'a', 'b'};
    ASSERT_TRUE(backtrace::output_filename(f, BytesOrWideString::from_wide(Slice<const u16>(wide, 2)), PrintFmt::Full,
                                           Some(cwd))
                    .is_ok());
    EXPECT_EQ(sink.text, "<unknown>");
}

}  // namespace
}  // namespace quon

namespace quon {
namespace {

TEST(BacktracePrint, DebugOfFileNamesAndSymbols) {
    EXPECT_EQ(test::render<"{:?}">(BytesOrWideString::from_bytes(bytes_of("ab"))), "Bytes([97, 98])");
    // 0xd800 is a lone surrogate; Debug prints the units as decimal numbers (55296), so nothing
    // has to be decoded.
    const u16 wide[] = {0x61, 0xd800};
    EXPECT_EQ(test::render<"{:?}">(BytesOrWideString::from_wide(Slice<const u16>(wide, 2))), "Wide([97, 55296])");
    EXPECT_EQ(test::render<"{:?}">(BytesOrWideString::from_bytes({})), "Bytes([])");

    struct Row {
        Option<const char*> name;
        Option<u32> line;
        const char* debug;
    };
    const Row rows[] = {
        {Some("_ZN1a1bEv"), Some(12u), "Symbol { name: \"a::b()\", addr: 0x1234, lineno: 12 }"},
        {Some("plain \"q\""), None, "Symbol { name: \"plain \\\"q\\\"\", addr: 0x1234 }"},
        {Some("bad\xff" "end\xe2\x82"), Some(0u), "Symbol { name: \"bad\xef\xbf\xbd" "end\xef\xbf\xbd\", addr: 0x1234, lineno: 0 }"},
        {None, Some(3u), "Symbol { addr: 0x1234, lineno: 3 }"},
        {None, None, "Symbol { addr: 0x1234 }"},
    };
    for (const Row& r : rows) {
        Option<Slice<const u8>> name = None;
        if (r.name.is_some()) name = Some(bytes_of(r.name.value()));
        // File and column are set in every row although the expected text has neither, which pins
        // down that Debug shows just name, address and line.
        const symbolize::Symbol s{0x1234, name, Some(bytes_of("/src/a.c")), r.line, Some(4u)};
        EXPECT_EQ(test::render<"{:?}">(s), r.debug);
    }
    // The alternate form puts each field on its own line and also pads the address to 16 digits,
    // unlike the short 0x1234 above.
    const symbolize::Symbol s{0x10, Some(bytes_of("frame_name")), None, Some(5u), None};
    EXPECT_EQ(test::render<"{:#?}">(s), "Symbol {\n    name: \"frame_name\",\n    addr: 0x0000000000000010,\n    lineno: 5,\n}");
}

}  // namespace
}  // namespace quon
