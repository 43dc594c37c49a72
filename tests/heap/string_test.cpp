// `String`: the checked constructors and their errors, lossy decoding, the
// editing operations and their panics, conversions, `Cow<str>`, `Drain` and
// `repeat`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fmt/fmt.hpp"
#include "heap/str/repeat.hpp"
#include "heap/string/boxed_str.hpp"
#include "heap/string/cow.hpp"
#include "heap/string/drain.hpp"
#include "heap/string/string.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using test::render;

// Checks owned strings at two levels: the text an operation leaves, and the block that holds it. A
// block's address is saved before a move, an assignment or a conversion and compared afterwards,
// which shows whether the buffer was reused; exact capacities serve the same end. The helpers turn
// views and byte lists into values that can be compared, and render gives the formatted text. The
// death tests run each panicking statement in a child process, so the string they share stays
// unchanged from one check to the next.
std::string text(str s) { return std::string(s.data(), s.len()); }
std::string text(const String& s) { return text(s.as_str()); }
// The slice borrows the vector's storage, so the vector must outlive both the slice and a Cow that
// borrows from it.
Slice<const u8> bytes_of(const std::vector<u8>& v) { return Slice<const u8>(v.data(), v.size()); }
Vec<u8> vec_of(std::initializer_list<u8> v) { return Vec<u8>(v); }

static_assert(sizeof(String) == 3 * sizeof(void*), "a byte vector");

TEST(String, FromUtf8TakesTheVectorOrHandsItBack) {
    Vec<u8> good = vec_of({'h', 0xC3, 0xA9});
    // The address has to be read before the move, since the vector gives its block away.
    const u8* block = good.data();
    Result<String, FromUtf8Error> ok = String::from_utf8(static_cast<Vec<u8>&&>(good));
    ASSERT_TRUE(ok.is_ok());
    EXPECT_EQ(ok.value().as_bytes().data(), block);  // no copy
    EXPECT_EQ(ok.value(), str("h\u00E9"));

    // 0xE2 0x82 begins a three-byte sequence that 'b' cannot continue. One byte is valid before it
    // and the broken part is two bytes long, hence Utf8Error(1, Some(2)).
    Vec<u8> bad = vec_of({'a', 0xE2, 0x82, 'b'});
    // Spare capacity makes the later comparison meaningful: a round trip that copied or shrank the
    // vector would not return the same capacity.
    bad.reserve(100);
    const usize capacity = bad.capacity();
    const u8* bad_block = bad.data();
    Result<String, FromUtf8Error> err = String::from_utf8(static_cast<Vec<u8>&&>(bad));
    ASSERT_TRUE(err.is_err());
    EXPECT_EQ(err.error().utf8_error(), text::Utf8Error(1, Some(u8{2})));
    EXPECT_EQ(render<"{}">(err.error()), "invalid utf-8 sequence of 2 bytes from index 1");
    EXPECT_EQ(render<"{:?}">(err.error()),
              "FromUtf8Error { bytes: [97, 226, 130, 98], error: Utf8Error { valid_up_to: 1, error_len: Some(2) } }");
    EXPECT_EQ(description(err.error()), str("invalid utf-8"));
    // into_bytes consumes the error, so the messages are checked before this call.
    Vec<u8> back = static_cast<FromUtf8Error&&>(err.error()).into_bytes();
    EXPECT_EQ(back.data(), bad_block);
    EXPECT_EQ(back.capacity(), capacity);
    EXPECT_EQ(back, vec_of({'a', 0xE2, 0x82, 'b'}));
}

TEST(String, FromUtf8Lossy) {
    struct Case {
        std::vector<u8> input;
        std::string output;
        // True when the whole input is valid, in which case the result points at the input instead
        // of a new buffer.
        bool borrowed;
    };
    // A cut-off but so far valid sequence becomes one U+FFFD (F0 90 80, or E2 82 at the end),
    // while bytes that can't start or continue a sequence get one each. ED A0 80 would encode a
    // surrogate, so ED is already wrong before A0 and all three bytes are replaced separately.
    const Case cases[] = {
        {{}, "", true},
        {{'o', 'k', 0xC3, 0xA9}, "ok\u00E9", true},
        {{'a', 0xF0, 0x90, 0x80, 'b'}, "a\uFFFDb", false},
        {{'a', 0x80, 0x80, 'b'}, "a\uFFFD\uFFFDb", false},  // 4 bytes in, 8 out
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {{'x', 0xE2, 0x82}, "x\uFFFD", false},
        {{0xED, 0xA0, 0x80, 'z'}, "\uFFFD\uFFFD\uFFFDz", false},
    };
    for (const Case& c : cases) {
        Cow<str> out = String::from_utf8_lossy(bytes_of(c.input));
        EXPECT_EQ(text(out.as_str()), c.output);
        EXPECT_EQ(out.is_borrowed(), c.borrowed);
        // An empty std::vector may return a null data pointer, so its address proves nothing about
        // borrowing.
        if (c.borrowed && !c.input.empty()) {
            EXPECT_EQ(reinterpret_cast<const u8*>(out.as_str().data()), c.input.data());
        }
    }
}

TEST(String, FromUtf16) {
    // The pair decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const std::vector<u16> smiley = {0xD83D, 0xDE00};
    Result<String, FromUtf16Error> ok = String::from_utf16(Slice<const u16>(smiley.data(), 2));
    ASSERT_TRUE(ok.is_ok());
    EXPECT_EQ(ok.value(), str("\U0001F600"));
    // The lone surrogates are a low one by itself, a high one at the end, a high one before an
    // ordinary unit, and a low one after valid text.
    for (std::vector<u16> bad : {std::vector<u16>{0xDE00}, {0xD83D}, {0xD83D, 0x0041}, {'a', 'b', 0xDC00}}) {
        Result<String, FromUtf16Error> r = String::from_utf16(Slice<const u16>(bad.data(), bad.size()));
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(render<"{}">(r.error()), "invalid utf-16: lone surrogate found");
        EXPECT_EQ(render<"{:?}">(r.error()), "FromUtf16Error(())");
    }
    // Only the surrogate is replaced; the 'b' that fails to complete the pair is still decoded as
    // itself.
    const std::vector<u16> mixed = {'a', 0xD83D, 'b'};
    EXPECT_EQ(String::from_utf16_lossy(Slice<const u16>(mixed.data(), 3)), str("a\uFFFDb"));
}

TEST(String, PushPopInsertRemove) {
    String s;
    s.push(U'a');
    s.push(U'\u00E9');
    s.push(U'\U0001F600');
    s.push_str("xyz");
    EXPECT_EQ(s, str("a\u00E9\U0001F600xyz"));
    // The three characters take 1 + 2 + 4 = 7 bytes and fit a block of 8. Adding "xyz" needs 10,
    // so the block doubles to 16.
    EXPECT_EQ(s.capacity(), 16u);
    EXPECT_EQ(s.pop(), Option<char32_t>(Some(U'z')));
    // Positions are byte offsets, not character counts: 1 is the place just after 'a'.
    s.insert(1, U'\u20AC');
    s.insert_str(0, "<<");
    s.insert_str(s.len(), ">>");
    EXPECT_EQ(s, str("<<a\u20AC\u00E9\U0001F600xy>>"));
    // Each removal closes the gap, so offset 3 names the next character every time, whether it
    // took 3, 2 or 4 bytes.
    EXPECT_EQ(s.remove(3), U'\u20AC');
    EXPECT_EQ(s.remove(3), U'\u00E9');
    EXPECT_EQ(s.remove(3), U'\U0001F600');
    EXPECT_EQ(s, str("<<axy>>"));
    // Opening the gap at offset 2 shifts part of the very text being inserted, so the copy must
    // not read those bytes from their old place.
    s.insert_str(2, s.as_str());  // inserting the string into itself
    EXPECT_EQ(s, str("<<<<axy>>axy>>"));
    // A length beyond the end changes nothing and is not checked as a boundary.
    s.truncate(100);
    s.truncate(4);
    EXPECT_EQ(s, str("<<<<"));
    String e;
    EXPECT_TRUE(e.pop().is_none());
}

TEST(StringDeathTest, EditingPanics) {
    // Three bytes: 'a' at 0 and the accented letter at 1..3. So 2 lies inside a character, 3 is
    // the end and 4 is out of bounds.
    String s = String::from("a\u00E9");
    // The pattern also wants this file's name, so the panic has to report the caller's location.
    EXPECT_DEATH(s.insert(2, U'x'), "panicked at 'assertion failed: is_char_boundary\\(index\\)', .*string_test.cpp");
    EXPECT_DEATH(s.insert_str(9, "x"), "panicked at 'assertion failed: is_char_boundary\\(index\\)'");
    EXPECT_DEATH(s.truncate(2), "panicked at 'assertion failed: is_char_boundary\\(new_len\\)'");
    // Offset 3 is a valid boundary, but no character starts there to be removed.
    EXPECT_DEATH((void)s.remove(3), "panicked at 'cannot remove a char from the end of a string'");
    EXPECT_DEATH((void)s.remove(2),
                 "panicked at 'byte index 2 is not a char boundary; it is inside '\u00E9' \\(bytes 1..3\\) of `a\u00E9`'");
    EXPECT_DEATH((void)s.remove(4), "panicked at 'byte index 4 is out of bounds of `a\u00E9`'");
    EXPECT_DEATH((void)s.drain(2, 3), "panicked at 'byte index 2 is not a char boundary");
    // The order of the bounds is tested first: 2 is also inside a character, yet the message is
    // about begin and end.
    EXPECT_DEATH((void)s.drain(2, 1), "panicked at 'begin <= end \\(2 <= 1\\) when slicing");
    EXPECT_DEATH(s.shrink_to(10), "panicked at 'Tried to shrink to a larger capacity'");
    EXPECT_DEATH(s.reserve(~usize{0}), "panicked at 'capacity overflow'");
}

TEST(String, ReserveAndRawParts) {
    String s = String::from("abc");
    EXPECT_EQ(s.capacity(), 3u);
    // Adding this to the length of 3 exceeds usize. The try form reports that as an error and
    // leaves the string as it was.
    Result<Unit, alloc::TryReserveError> r = s.try_reserve(~usize{0} - 1);
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(r.error().is_capacity_overflow());
    EXPECT_EQ(s, str("abc"));
    ASSERT_TRUE(s.try_reserve_exact(10).is_ok());
    EXPECT_EQ(s.capacity(), 13u);
    // Ownership of the block passes to the parts and s becomes empty. The block would leak unless
    // from_raw_parts took it back with the same length and capacity.
    String::RawParts parts = s.into_raw_parts();
    EXPECT_EQ(parts.length, 3u);
    EXPECT_EQ(parts.capacity, 13u);
    EXPECT_TRUE(s.is_empty());
    String back = String::from_raw_parts(parts.ptr, parts.length, parts.capacity);
    EXPECT_EQ(back, str("abc"));
    back.shrink_to_fit();
    EXPECT_EQ(back.capacity(), 3u);
}

TEST(String, CloneAndConversions) {
    String a = String::from("hello");
    // The extra room shows that a copy is sized by the length, 5, and not by the source's
    // capacity.
    a.reserve(50);
    String b = a;
    EXPECT_EQ(b.capacity(), 5u);
    String c = String::from("a much longer text than hello");
    const u8* block = c.as_bytes().data();
    c = a;  // reuses the target's buffer
    EXPECT_EQ(c.as_bytes().data(), block);
    EXPECT_EQ(c, str("hello"));

    String target = String::from("0123456789");
    const u8* target_block = target.as_bytes().data();
    text::clone_into("abc", target);
    EXPECT_EQ(target, str("abc"));
    EXPECT_EQ(target.as_bytes().data(), target_block);
    // Sixteen bytes don't fit the old capacity of 10, so the address is not compared here.
    text::clone_into("abcdefghijklmnop", target);
    EXPECT_EQ(target, str("abcdefghijklmnop"));
    // The source lies inside the target, so its bytes must survive until they have been copied to
    // the front.
    text::clone_into(target.as_str().slice_unchecked(3, 6), target);
    EXPECT_EQ(target, str("def"));

    Vec<u8> bytes = String::from("xyz").into_bytes();
    EXPECT_EQ(bytes, vec_of({'x', 'y', 'z'}));

    String padded = String::from("boxed");
    padded.reserve(100);
    BoxedStr boxed = static_cast<String&&>(padded).into_boxed_str();
    EXPECT_EQ(boxed.as_str(), str("boxed"));
    EXPECT_EQ(render<"{:>6}|{:?}">(boxed, boxed), " boxed|\"boxed\"");
    String unboxed = String::from_boxed_str(static_cast<BoxedStr&&>(boxed));
    EXPECT_EQ(unboxed.capacity(), 5u);
    EXPECT_EQ(unboxed, str("boxed"));
    // Nothing is stored, so the box holds no block, and its pointer is the non-null address 1, the
    // alignment of a byte.
    BoxedStr empty = String::with_capacity(10).into_boxed_str();
    EXPECT_EQ(reinterpret_cast<usize>(empty.as_str().data()), 1u);

    // Borrowed text has to be copied, into exactly 4 bytes; an owned Cow hands over its buffer, as
    // the next lines check.
    EXPECT_EQ(String::from_cow(Cow<str>::borrowed("lent")).capacity(), 4u);
    String owned = String::with_capacity(20);
    owned.push_str("mine");
    const u8* owned_block = owned.as_bytes().data();
    String moved = String::from_cow(Cow<str>::owned(static_cast<String&&>(owned)));
    EXPECT_EQ(moved.as_bytes().data(), owned_block);
}

TEST(Cow, AppendRules) {
    // Appending to an empty Cow just takes the operand, so nothing is copied and the result stays
    // borrowed.
    Cow<str> empty = Cow<str>::borrowed("");
    empty += "x";
    EXPECT_TRUE(empty.is_borrowed());
    EXPECT_EQ(empty, str("x"));

    Cow<str> a = Cow<str>::borrowed("a");
    a += "";
    EXPECT_TRUE(a.is_borrowed());
    // Both sides have text now, so the Cow must own a buffer, sized exactly 1 + 1 = 2.
    a += "b";
    EXPECT_TRUE(a.is_owned());
    EXPECT_EQ(a, str("ab"));
    EXPECT_EQ(static_cast<Cow<str>&&>(a).into_owned().capacity(), 2u);

    // Emptiness decides, not ownership: the reserved buffer is given up and the Cow borrows "y".
    Cow<str> owned_empty = Cow<str>::owned(String::with_capacity(8));
    owned_empty += "y";
    EXPECT_TRUE(owned_empty.is_borrowed());
    EXPECT_EQ(owned_empty, str("y"));

    Cow<str> left = Cow<str>::borrowed("");
    left += Cow<str>::owned(String::from("moved"));
    EXPECT_TRUE(left.is_owned());
    EXPECT_EQ(left, str("moved"));
    left += Cow<str>::borrowed("!");
    left += Cow<str>::owned(String::from("?"));
    EXPECT_EQ(left, str("moved!?"));
    EXPECT_EQ(render<"[{:>8}]">(left), "[ moved!?]");
    EXPECT_EQ(render<"{:?}">(Cow<str>::borrowed("a\tb")), "\"a\\tb\"");
}

TEST(Drain, YieldsTheRangeAndRemovesItOnDrop) {
    String s = String::from("ab\u00E9\U0001F600cd");
    {
        // The range holds 1 + 2 + 4 = 7 bytes. At four bytes per character at most that is no
        // fewer than 2 characters, and at one byte each no more than 7. The inner scope matters
        // because the removal happens in the destructor.
        Drain d = s.drain(1, 8);
        EXPECT_EQ(d.as_str(), str("b\u00E9\U0001F600"));
        EXPECT_EQ(d.size_hint_lower(), 2u);
        EXPECT_EQ(d.size_hint_upper(), 7u);
        EXPECT_EQ(d.next(), Option<char32_t>(Some(U'b')));
        EXPECT_EQ(d.next_back(), Option<char32_t>(Some(U'\U0001F600')));
        EXPECT_EQ(render<"{:?}">(d), "Drain(\"\u00E9\")");
    }
    // The accented letter was never taken from the iterator, but it goes too: the whole range is
    // removed.
    EXPECT_EQ(s, str("acd"));
    { Drain all = s.drain(0, s.len()); }
    EXPECT_TRUE(s.is_empty());
    s.push_str("xyz");
    { Drain tail = s.drain(1, 3); }
    EXPECT_EQ(s, str("x"));
}

TEST(Repeat, CopiesByDoubling) {
    EXPECT_EQ(text::repeat("ab", 0), str(""));
    const String ten = text::repeat("ab", 5);
    EXPECT_EQ(ten, str("ababababab"));
    EXPECT_EQ(ten.capacity(), 10u);
    // The counts include powers of two and the numbers between, where doubling must end with a
    // partial copy: for 5, the copies go 1, 2, 4 and then one more.
    for (usize n = 1; n < 40; ++n) {
        std::string want;
        for (usize i = 0; i < n; ++i) want += "x\u00E9";
        ASSERT_EQ(text(text::repeat("x\u00E9", n)), want);
    }
    // Zero bytes times the largest count is still zero, so this must not count as an overflow.
    EXPECT_EQ(text::repeat("", ~usize{0}), str(""));
}

TEST(RepeatDeathTest, OverflowPanics) {
    // Half the range plus one, times two bytes, wraps to 0 in usize; unchecked, it would ask for a
    // block far too small.
    EXPECT_DEATH((void)text::repeat("ab", ~usize{0} / 2 + 1), "panicked at 'capacity overflow'");
}

TEST(String, DisplayAndDebugGoThroughStr) {
    const String s = String::from("hi \"there\"");
    EXPECT_EQ(render<"[{:>12}]">(s), "[  hi \"there\"]");
    EXPECT_EQ(render<"{:?}">(s), "\"hi \\\"there\\\"\"");
}

}  // namespace
}  // namespace quon
