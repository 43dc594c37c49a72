// OS strings: the three text forms of platform bytes, buffer ownership across
// conversions, the ASCII helpers against a byte-wise reference, and equality.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosted/ffi/c_str.hpp"
#include "hosted/ffi/os_str.hpp"
#include "support/string_sink.hpp"

namespace quon::ffi {
namespace {

using test::render;

// A view of the bytes of `s`, which must outlive it.
OsStr os(const std::string& s) {
    return OsStr::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
}
// A view of every byte of a literal, interior 0 bytes included.
template <usize N>
OsStr os(const char (&s)[N]) {
    return OsStr::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(s), N - 1));
}
std::string bytes_of(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }

// One row per input: the byte-string Debug form, the C-string Debug form and
// the lossy display, bare and with a width of 6 (right-aligned, '*' fill).
// The width pads only an input that is UTF-8 throughout.
struct TextForms {
    std::string bytes;
    std::string bytestring_debug;
    std::string c_debug;
    std::string display;
    std::string display_width6;
};

const TextForms TEXT_FORMS[] = {
    {"", R"("")", R"("")", "", "******"},
    {"abc", R"("abc")", R"("abc")", "abc", "***abc"},
    {"a\tb\r\n", R"("a\tb\r\n")", R"("a\tb\r\n")", "a\tb\r\n", "*a\tb\r\n"},
    {"\\'\"", R"("\\\'\"")", R"("\\\'\"")", "\\'\"", "***\\'\""},
    {" ~", R"(" ~")", R"(" ~")", " ~", "**** ~"},
    // An accented letter: itself in the byte-string form, two lower-case
    // escapes in the C-string form.
    {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\"", R"("\xc3\xa9t\xc3\xa9")", "\xC3\xA9t\xC3\xA9",
     "***\xC3\xA9t\xC3\xA9"},
    // Tab, a combining acute accent (a grapheme extender), an invalid byte.
    {"\t\xCC\x81\xFF", R"("\t\u{301}\xFF")", R"("\t\xcc\x81\xff")", "\t\xCC\x81\xEF\xBF\xBD", "\t\xCC\x81\xEF\xBF\xBD"},
    // A grapheme extender after a letter is escaped too.
    {"e\xCC\x81", R"("e\u{301}")", R"("e\xcc\x81")", "e\xCC\x81", "****e\xCC\x81"},
    {"a\x80" "b", R"("a\x80b")", R"("a\x80b")", "a\xEF\xBF\xBD" "b", "a\xEF\xBF\xBD" "b"},
    {"\x7F\x01", R"("\u{7f}\u{1}")", R"("\x7f\x01")", "\x7F\x01", "****\x7F\x01"},
    // An encoded surrogate is three broken sequences; a sequence cut off by
    // the end is one.
    {"\xED\xA0\x80", R"("\xED\xA0\x80")", R"("\xed\xa0\x80")", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"ok\xE2\x82", R"("ok\xE2\x82")", R"("ok\xe2\x82")", "ok\xEF\xBF\xBD", "ok\xEF\xBF\xBD"},
    {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\"", R"("\xf0\x9f\x98\x80")", "\xF0\x9F\x98\x80",
     "*****\xF0\x9F\x98\x80"},
};

TEST(OsStrFormsTest, DebugFormsAndLossyDisplay) {
    for (const TextForms& row : TEXT_FORMS) {
        const OsStr s = os(row.bytes);
        EXPECT_EQ(render<"{:?}">(s), row.bytestring_debug) << row.bytes;
        // Width, fill and precision do not apply to the byte-string form.
        EXPECT_EQ(render<"{:*>40?}">(s), row.bytestring_debug) << row.bytes;
        EXPECT_EQ(render<"{:?}">(OsString(s)), row.bytestring_debug) << row.bytes;
        EXPECT_EQ(render<"{}">(s.as_inner()), row.display) << row.bytes;
        EXPECT_EQ(render<"{:*>6}">(s.as_inner()), row.display_width6) << row.bytes;
        const OsString owned(s);
        EXPECT_EQ(render<"{:*>6}">(owned.as_inner()), row.display_width6) << row.bytes;

        const Result<CString, NulError> c = CString::new_(s.as_bytes());
        ASSERT_TRUE(c.is_ok()) << row.bytes;
        EXPECT_EQ(render<"{:?}">(c.value()), row.c_debug) << row.bytes;
        EXPECT_EQ(render<"{:?}">(c.value().as_c_str()), row.c_debug) << row.bytes;
    }
}

TEST(OsStrFormsTest, PrecisionCutsOnlyValidText) {
    EXPECT_EQ(render<"{:.2}">(os("abc").as_inner()), "ab");
    EXPECT_EQ(render<"{:.2}">(os("a\xFF" "bc").as_inner()), "a\xEF\xBF\xBD" "bc");
}

// The lossy conversion and the checked view agree with the display.
TEST(OsStrFormsTest, ToStrAndToStringLossy) {
    const OsStr valid = os("h\xC3\xA9");
    ASSERT_TRUE(valid.to_str().is_some());
    EXPECT_EQ(valid.to_str().value().data(), reinterpret_cast<const char*>(valid.as_bytes().data()));
    const Cow<str> borrowed = valid.to_string_lossy();
    EXPECT_TRUE(borrowed.is_borrowed());

    const OsStr invalid = os("a\xFF");
    EXPECT_TRUE(invalid.to_str().is_none());
    const Cow<str> repaired = invalid.to_string_lossy();
    EXPECT_TRUE(repaired.is_owned());
    EXPECT_EQ(repaired.as_str(), str("a\xEF\xBF\xBD"));
}

TEST(OsStringTest, ConstructionAndCapacity) {
    const OsString empty;
    EXPECT_EQ(empty.capacity(), 0u);
    EXPECT_EQ(OsString::with_capacity(0).capacity(), 0u);
    EXPECT_EQ(OsString::with_capacity(13).capacity(), 13u);

    OsString s = OsString::with_capacity(3);
    s.push(OsStr("abc"));
    s.push(OsStr("d"));  // amortised: at least doubles
    EXPECT_EQ(s.capacity(), 8u);
    s.reserve_exact(10);
    EXPECT_EQ(s.capacity(), 14u);
    s.shrink_to(6);
    EXPECT_EQ(s.capacity(), 6u);
    s.shrink_to(0);  // never below the length
    EXPECT_EQ(s.capacity(), 4u);
    s.clear();
    EXPECT_EQ(s.capacity(), 4u);
    s.shrink_to_fit();
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_EQ(s.as_bytes().data(), reinterpret_cast<const u8*>(usize{1}));  // the empty state, never null
}

TEST(OsStringDeathTest, ShrinkAboveCapacityPanics) {
    EXPECT_DEATH(
        {
            OsString s = OsString::with_capacity(4);
            s.shrink_to(5);
        },
        "panicked at 'Tried to shrink to a larger capacity'");
}

TEST(OsStringTest, PushOfItsOwnBytes) {
    OsString s(OsStr("abcdefgh"));
    ASSERT_EQ(s.capacity(), s.len());
    s.push(s.as_os_str());  // grows while reading from the old block
    EXPECT_EQ(s, str("abcdefghabcdefgh"));
}

TEST(OsStringTest, IntoStringMovesTheBufferBothWays) {
    OsString valid(OsStr("h\xC3\xA9llo"));
    valid.reserve_exact(10);
    const u8* p = valid.as_bytes().data();
    const usize cap = valid.capacity();
    Result<String, OsString> ok = static_cast<OsString&&>(valid).into_string();
    ASSERT_TRUE(ok.is_ok());
    EXPECT_EQ(reinterpret_cast<const u8*>(ok.value().data()), p);
    EXPECT_EQ(ok.value().capacity(), cap);

    OsString invalid(os("ab\xFF" "cd"));
    const u8* q = invalid.as_bytes().data();
    Result<String, OsString> err = static_cast<OsString&&>(invalid).into_string();
    ASSERT_TRUE(err.is_err());
    EXPECT_EQ(err.error().as_bytes().data(), q);
    EXPECT_EQ(bytes_of(err.error().as_bytes()), "ab\xFF" "cd");

    String text = String::from("xyz");
    const char* t = text.data();
    const OsString from_text(static_cast<String&&>(text));
    EXPECT_EQ(reinterpret_cast<const char*>(from_text.as_bytes().data()), t);

    Vec<u8> v = Vec<u8>::from_slice(os("q\0r").as_bytes());
    const u8* vp = v.data();
    OsString from_vec = OsString::from_vec(static_cast<Vec<u8>&&>(v));
    EXPECT_EQ(from_vec.len(), 3u);  // an interior 0 byte is allowed
    const Vec<u8> back = static_cast<OsString&&>(from_vec).into_vec();
    EXPECT_EQ(back.data(), vp);
}

TEST(OsStringTest, CopyIsExactAndCloneIntoKeepsTheTargetBuffer) {
    OsString src(OsStr("hello"));
    src.reserve(100);
    const OsString copy = src;
    EXPECT_EQ(copy.capacity(), 5u);
    EXPECT_EQ(copy, src);

    // A longer target: truncated in place.
    OsString target = OsString::with_capacity(64);
    target.push(OsStr("a much longer previous value"));
    const u8* p = target.as_bytes().data();
    target = src;
    EXPECT_EQ(target, str("hello"));
    EXPECT_EQ(target.as_bytes().data(), p);
    EXPECT_EQ(target.capacity(), 64u);

    // A shorter target with room: the rest appended, same block.
    OsString small = OsString::with_capacity(32);
    small.push(OsStr("xy"));
    const u8* q = small.as_bytes().data();
    OsStr("abcdefgh").clone_into(small);
    EXPECT_EQ(small, str("abcdefgh"));
    EXPECT_EQ(small.as_bytes().data(), q);

    // A view of the target itself, also one past its length.
    OsString self(OsStr("abcdef"));
    const OsStr tail = OsStr::from_bytes(Slice<const u8>(self.as_bytes().data() + 2, 3));
    tail.clone_into(self);
    EXPECT_EQ(self, str("cde"));
    // The old bytes "def" still lie past the length of "cde".
    const OsStr past = OsStr::from_bytes(Slice<const u8>(self.as_bytes().data() + 3, 3));
    past.clone_into(self);
    EXPECT_EQ(self, str("def"));
}

TEST(BoxedOsStrTest, ExactSizeAndTheEmptyOneOwnsNothing) {
    BoxedOsStr empty;
    EXPECT_EQ(empty.len(), 0u);
    EXPECT_EQ(static_cast<BoxedOsStr&&>(empty).into_raw(), reinterpret_cast<u8*>(usize{1}));

    OsString s = OsString::with_capacity(50);
    s.push(OsStr("abc"));
    BoxedOsStr boxed = static_cast<OsString&&>(s).into_boxed_os_str();
    EXPECT_EQ(boxed.as_os_str(), str("abc"));
    const u8* p = boxed.as_os_str().as_bytes().data();
    const OsString back = static_cast<BoxedOsStr&&>(boxed).into_os_string();
    EXPECT_EQ(back.capacity(), 3u);
    EXPECT_EQ(back.as_bytes().data(), p);  // no copy

    OsString cleared = OsString::with_capacity(50);
    BoxedOsStr none = static_cast<OsString&&>(cleared).into_boxed_os_str();  // a length of 0 frees the block
    EXPECT_EQ(static_cast<BoxedOsStr&&>(none).into_raw(), reinterpret_cast<u8*>(usize{1}));

    const BoxedOsStr copied = OsStr("xyz").to_boxed();
    const BoxedOsStr again = copied;
    EXPECT_EQ(again, copied);
    EXPECT_NE(again.as_os_str().as_bytes().data(), copied.as_os_str().as_bytes().data());
}

// Every byte value against the rule: only A-Z, resp. a-z, change.
TEST(OsStrAsciiTest, CaseChangesTouchLettersOnly) {
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<usize>(i)] = static_cast<char>(i);
    std::string lower = all, upper = all;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);

    const OsString l = os(all).to_ascii_lowercase();
    const OsString u = os(all).to_ascii_uppercase();
    EXPECT_EQ(bytes_of(l.as_bytes()), lower);
    EXPECT_EQ(bytes_of(u.as_bytes()), upper);
    EXPECT_EQ(l.capacity(), 256u);

    OsString in_place(os(all));
    in_place.make_ascii_uppercase();
    EXPECT_EQ(bytes_of(in_place.as_bytes()), upper);
    in_place.make_ascii_lowercase();
    std::string round = upper;
    for (char& c : round)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    EXPECT_EQ(bytes_of(in_place.as_bytes()), round);

    BoxedOsStr boxed = os("Ab\xC3\x89").to_boxed();
    boxed.make_ascii_uppercase();
    EXPECT_EQ(bytes_of(boxed.as_os_str().as_bytes()), "AB\xC3\x89");

    EXPECT_TRUE(os("HeLLo\xFF").eq_ignore_ascii_case(os("hello\xFF")));
    EXPECT_FALSE(os("hello\xDF").eq_ignore_ascii_case(os("hello\xFF")));
}

// Every length up to 40 at every offset into an aligned block, with one high
// byte at each position in turn: the word-wise walk must see every byte.
TEST(OsStrAsciiTest, IsAsciiSeesEveryByteAtEveryAlignment) {
    alignas(16) u8 block[64];
    for (usize offset = 0; offset < 8; ++offset) {
        for (usize len = 0; len <= 40; ++len) {
            u8* p = block + offset;
            std::memset(block, 'a', sizeof block);
            EXPECT_TRUE(OsStr::from_bytes(Slice<const u8>(p, len)).is_ascii()) << offset << " " << len;
            for (usize at = 0; at < len; ++at) {
                p[at] = static_cast<u8>(0x80 | at);
                EXPECT_FALSE(OsStr::from_bytes(Slice<const u8>(p, len)).is_ascii()) << offset << " " << len << " " << at;
                p[at] = 0x7F;
                EXPECT_TRUE(OsStr::from_bytes(Slice<const u8>(p, len)).is_ascii()) << offset << " " << len << " " << at;
                p[at] = 'a';
            }
            // A high byte just outside the range does not count.
            if (offset > 0) block[offset - 1] = 0xFF;
            p[len] = 0xFF;
            EXPECT_TRUE(OsStr::from_bytes(Slice<const u8>(p, len)).is_ascii()) << offset << " " << len;
        }
    }
}

TEST(OsStrEqualityTest, FormsAndOrder) {
    const OsString a(OsStr("abc"));
    const OsString b(OsStr("abc"));
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == str("abc"));
    EXPECT_TRUE(str("abc") == a);
    EXPECT_TRUE(a.as_os_str() == str("abc"));
    EXPECT_TRUE(str("abc") == a.as_os_str());
    EXPECT_FALSE(a == str("abd"));
    EXPECT_FALSE(a == str("ab"));
    EXPECT_TRUE(a == a.as_os_str());
    EXPECT_TRUE(OsStr() == str(""));

    // Byte order: the common length first, then the shorter.
    EXPECT_LT(os("ab"), os("abc"));
    EXPECT_LT(os("abc"), os("abd"));
    EXPECT_LT(os("a\x7F"), os("a\x80"));  // unsigned bytes
    EXPECT_LT(os(""), os("\x01"));
    EXPECT_EQ(os("a\0b") <=> os("a\0b"), std::strong_ordering::equal);
}

}  // namespace
}  // namespace quon::ffi
