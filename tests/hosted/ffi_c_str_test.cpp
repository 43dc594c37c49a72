// C strings: every constructor against a table of inputs with its result,
// position and texts; exact sizes and buffer reuse; the owner-type changes;
// the view from an index; the conversion of `NulError` into `io::Error`.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "hosted/ffi/c_str.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/io/error.hpp"
#include "support/string_sink.hpp"

namespace quon::ffi {
namespace {

using test::render;

// Copies by length, so zero bytes inside the data and at its end survive into the comparison.
std::string bytes_of(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }
// Borrows the string's bytes: the result must not outlive s. A temporary argument is fine only
// within the same full expression.
Slice<const u8> view(const std::string& s) { return Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }
// Makes an independent copy, which the consuming constructors can take over without touching the
// table's input.
Vec<u8> vec(const std::string& s) { return Vec<u8>::from_slice(view(s)); }

// One input, through the three constructors that check it. An empty `error`
// column means success.
struct Construction {
    std::string input;
    // CString::new_: the bytes with nul, or the NulError's texts.
    std::string new_ok;
    // Empty means new_ must succeed; the test branches on this field and then compares against
    // new_ok.
    std::string new_display;
    std::string new_debug;
    // CStr::from_bytes_with_nul: the error's Display and Debug.
    std::string with_nul_display;
    // The matching Display field decides success for both with-nul constructors, so the borrowed
    // and the owned form must accept the same inputs.
    std::string with_nul_debug;
    // CString::from_vec_with_nul: the error's Display and Debug.
    std::string vec_display;
    // Unlike the borrowed error's Debug, this one also lists the bytes, since the owned error
    // carries the rejected vector.
    std::string vec_debug;
};

using namespace std::string_literals;

// The s suffix keeps zero bytes that a plain literal would lose on conversion to std::string. Take
// "abc\0": new_ refuses it at position 3, because it adds the terminator itself, while the
// with-nul forms accept it because the sole zero is last. In "a\0b\0" the zero at 1 comes before
// the end, so all of them refuse it.
const Construction CONSTRUCTIONS[] = {
    {""s, "\0"s, "", "", "data provided is not nul terminated",
     "FromBytesWithNulError { kind: NotNulTerminated }", "data provided is not nul terminated",
     "FromVecWithNulError { error_kind: NotNulTerminated, bytes: [] }"},
    {"abc"s, "abc\0"s, "", "", "data provided is not nul terminated",
     "FromBytesWithNulError { kind: NotNulTerminated }", "data provided is not nul terminated",
     "FromVecWithNulError { error_kind: NotNulTerminated, bytes: [97, 98, 99] }"},
    // A lone terminator: the empty C string for the with-nul forms, but no 0
    // byte at all is allowed by `new_`.
    {"\0"s, "", "nul byte found in provided data at position: 0", "NulError(0, [0])", "", "", "", ""},
    {"abc\0"s, "", "nul byte found in provided data at position: 3", "NulError(3, [97, 98, 99, 0])", "", "", "",
     ""},
    {"a\0b\0"s, "", "nul byte found in provided data at position: 1", "NulError(1, [97, 0, 98, 0])",
     "data provided contains an interior nul byte at byte pos 1",
     "FromBytesWithNulError { kind: InteriorNul(1) }", "data provided contains an interior nul byte at pos 1",
     "FromVecWithNulError { error_kind: InteriorNul(1), bytes: [97, 0, 98, 0] }"},
    {"\0\0"s, "", "nul byte found in provided data at position: 0", "NulError(0, [0, 0])",
     "data provided contains an interior nul byte at byte pos 0",
     "FromBytesWithNulError { kind: InteriorNul(0) }", "data provided contains an interior nul byte at pos 0",
     "FromVecWithNulError { error_kind: InteriorNul(0), bytes: [0, 0] }"},
    {"xy\0z"s, "", "nul byte found in provided data at position: 2", "NulError(2, [120, 121, 0, 122])",
     "data provided contains an interior nul byte at byte pos 2",
     "FromBytesWithNulError { kind: InteriorNul(2) }", "data provided contains an interior nul byte at pos 2",
     "FromVecWithNulError { error_kind: InteriorNul(2), bytes: [120, 121, 0, 122] }"},
};

TEST(CStringConstructionTest, EveryCheckedConstructor) {
    for (const Construction& c : CONSTRUCTIONS) {
        // The Debug form escapes zero bytes, so a failure message shows which row broke.
        const std::string label = render<"{:?}">(OsStr::from_bytes(view(c.input)));
        // Skipping the UTF-8 check is sound here because every input in the table is ASCII. The
        // explicit size keeps embedded zeros.
        const str text = str::from_utf8_unchecked(c.input.data(), c.input.size());
        // From borrowed bytes or text, from an owned vector or text alike.
        for (int form = 0; form < 4; ++form) {
            // The vector and String forms consume their argument, so each pass builds a new one.
            // The conditional evaluates just the chosen constructor.
            Result<CString, NulError> r = form == 0   ? CString::new_(view(c.input))
                                          : form == 1 ? CString::new_(text)
                                          : form == 2 ? CString::new_(vec(c.input))
                                                      : CString::new_(String::from(text));
            if (c.new_display.empty()) {
                ASSERT_TRUE(r.is_ok()) << label;
                EXPECT_EQ(bytes_of(r.value().as_bytes_with_nul()), c.new_ok) << label;
            } else {
                ASSERT_TRUE(r.is_err()) << label;
                const NulError& e = r.error();
                EXPECT_EQ(render<"{}">(e), c.new_display) << label;
                EXPECT_EQ(render<"{:?}">(e), c.new_debug) << label;
                EXPECT_EQ(e.description(), str("nul byte found in data"));
                EXPECT_EQ(e.source(), nullptr);
                // The error still holds the whole input, including the bytes after the first zero.
                EXPECT_EQ(bytes_of(e.bytes()), c.input) << label;
            }
        }

        const Result<CStr, FromBytesWithNulError> borrowed = CStr::from_bytes_with_nul(view(c.input));
        Result<CString, FromVecWithNulError> owned = CString::from_vec_with_nul(vec(c.input));
        if (c.with_nul_display.empty()) {
            ASSERT_TRUE(borrowed.is_ok()) << label;
            EXPECT_EQ(borrowed.value().as_ptr(), c.input.data()) << label;  // a view, no copy
            EXPECT_EQ(bytes_of(borrowed.value().to_bytes_with_nul()), c.input) << label;
            ASSERT_TRUE(owned.is_ok()) << label;
            EXPECT_EQ(bytes_of(owned.value().as_bytes_with_nul()), c.input) << label;
        } else {
            ASSERT_TRUE(borrowed.is_err()) << label;
            EXPECT_EQ(render<"{}">(borrowed.error()), c.with_nul_display) << label;
            EXPECT_EQ(render<"{:?}">(borrowed.error()), c.with_nul_debug) << label;
            // The description is the Display without the position.
            const std::string d(borrowed.error().description().data(), borrowed.error().description().len());
            // Compares as many leading characters as the description has. For InteriorNul(1) the
            // Display may go on with the byte position; for NotNulTerminated there is no position
            // to leave out.
            EXPECT_EQ(c.with_nul_display.compare(0, d.size(), d), 0) << label;
            ASSERT_TRUE(owned.is_err()) << label;
            EXPECT_EQ(render<"{}">(owned.error()), c.vec_display) << label;
            EXPECT_EQ(render<"{:?}">(owned.error()), c.vec_debug) << label;
            EXPECT_EQ(bytes_of(owned.error().as_bytes()), c.input) << label;
        }
    }
}

TEST(CStringConstructionTest, ErrorsHandTheVectorBack) {
    Vec<u8> v = vec("ab\0cd"s);
    // Five bytes plus 20 more give a capacity of 25, an odd size that would reveal a reallocation
    // or a trim on the error path.
    v.reserve_exact(20);
    const u8* p = v.data();
    // The cast to an rvalue hands over v's buffer. The pointer p was saved first, to check later
    // that the same block comes back.
    Result<CString, NulError> r = CString::new_(static_cast<Vec<u8>&&>(v));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().nul_position(), 2u);
    // into_vec consumes the error, so its position is read beforehand.
    const Vec<u8> back = static_cast<NulError&&>(r.error()).into_vec();
    EXPECT_EQ(back.data(), p);
    EXPECT_EQ(back.capacity(), 25u);

    Vec<u8> w = vec("ab"s);
    const u8* q = w.data();
    Result<CString, FromVecWithNulError> e = CString::from_vec_with_nul(static_cast<Vec<u8>&&>(w));
    ASSERT_TRUE(e.is_err());
    // The missing terminator is reported without appending one or copying: the caller gets its
    // original block back.
    EXPECT_EQ(static_cast<FromVecWithNulError&&>(e.error()).into_bytes().data(), q);
}

// The length counts the terminator; allocations are exactly sized.
TEST(CStringSizeTest, ExactSizes) {
    // From borrowed bytes the block is made with room for the terminator: the
    // error hands back a vector of capacity n + 1, and a success needs no
    // further growth.
    Result<CString, NulError> bad = CString::new_(str::from_utf8_unchecked("a\0bc", 4));
    ASSERT_TRUE(bad.is_err());
    // Four input bytes plus one for the terminator make 5, although the terminator was never
    // written because the zero at index 1 stopped the construction.
    EXPECT_EQ(static_cast<NulError&&>(bad.error()).into_vec().capacity(), 5u);

    CString c = CString::new_(str("hello")).unwrap();
    EXPECT_EQ(c.as_bytes_with_nul().len(), 6u);
    // as_bytes leaves the terminator out of its length but starts at the same address, so p can be
    // compared with the vector released below.
    const u8* p = c.as_bytes().data();
    const Vec<u8> with_nul = static_cast<CString&&>(c).into_bytes_with_nul();
    EXPECT_EQ(with_nul.len(), 6u);
    EXPECT_EQ(with_nul.capacity(), 6u);
    EXPECT_EQ(with_nul.data(), p);

    // From an owned vector with spare room: trimmed to exactly n + 1.
    Vec<u8> roomy = Vec<u8>::with_capacity(100);
    roomy.extend_from_slice(view("xyz"s));
    // No search for zero bytes happens here, so the caller must know there are none. The
    // terminator is appended and the capacity drops from 100 to 4.
    const CString trimmed = CString::from_vec_unchecked(static_cast<Vec<u8>&&>(roomy));
    // into_bytes consumes its object, so a copy is spent and trimmed is checked afterwards to show
    // that the copy had its own storage.
    CString again = trimmed;
    const Vec<u8> bytes = static_cast<CString&&>(again).into_bytes();
    EXPECT_EQ(bytes.len(), 3u);
    // into_bytes cuts the terminator from the length, not from the allocation: length 3, capacity
    // 4.
    EXPECT_EQ(bytes.capacity(), 4u);
    EXPECT_EQ(bytes_of(trimmed.as_bytes_with_nul()), "xyz\0"s);

    Vec<u8> with_room = vec("ab\0"s);
    // The capacity becomes at least 33 for three bytes. The terminator is already present, so the
    // result is trimmed to 3, not 4.
    with_room.reserve_exact(30);
    CString exact = CString::from_vec_with_nul(static_cast<Vec<u8>&&>(with_room)).unwrap();
    EXPECT_EQ(static_cast<CString&&>(exact).into_bytes_with_nul().capacity(), 3u);
    CString unchecked = CString::from_vec_with_nul_unchecked(vec("q\0"s));
    EXPECT_EQ(static_cast<CString&&>(unchecked).into_bytes_with_nul().capacity(), 2u);

    // The defaults: one byte holding 0.
    const CString d;
    EXPECT_EQ(bytes_of(d.as_bytes_with_nul()), "\0"s);
    const BoxedCStr bd;
    EXPECT_EQ(bytes_of(bd.as_c_str().to_bytes_with_nul()), "\0"s);
    const CStr empty;
    EXPECT_EQ(bytes_of(empty.to_bytes_with_nul()), "\0"s);
    // Default views share their storage, so making one allocates nothing and it can be copied
    // freely.
    EXPECT_EQ(CStr().as_ptr(), empty.as_ptr());  // one static byte
}

TEST(CStringConversionTest, IntoStringReusesTheBufferEitherWay) {
    // The accented letter takes two bytes in UTF-8, so the text is 3 bytes long. The String keeps
    // the fourth byte, which held the terminator, as spare capacity.
    CString valid = CString::new_(str("h\xC3\xA9")).unwrap();
    const u8* p = valid.as_bytes().data();
    Result<String, IntoStringError> ok = static_cast<CString&&>(valid).into_string();
    ASSERT_TRUE(ok.is_ok());
    EXPECT_EQ(ok.value().as_str(), str("h\xC3\xA9"));
    EXPECT_EQ(reinterpret_cast<const u8*>(ok.value().data()), p);
    EXPECT_EQ(ok.value().len(), 3u);
    EXPECT_EQ(ok.value().capacity(), 4u);

    // 0xFF can never occur in UTF-8. Validation therefore stops after "ab", giving valid_up_to 2
    // and an error length of 1.
    CString invalid = CString::new_(vec("ab\xFF"s)).unwrap();
    const u8* q = invalid.as_bytes().data();
    Result<String, IntoStringError> err = static_cast<CString&&>(invalid).into_string();
    ASSERT_TRUE(err.is_err());
    const IntoStringError& e = err.error();
    EXPECT_EQ(render<"{}">(e), "C string contained non-utf8 bytes");
    EXPECT_EQ(e.description(), str("C string contained non-utf8 bytes"));
    // In a raw string \xff is four literal characters, which is the escaped form that Debug
    // prints.
    EXPECT_EQ(render<"{:?}">(e),
              R"(IntoStringError { inner: "ab\xff", error: Utf8Error { valid_up_to: 2, error_len: Some(1) } })");
    EXPECT_EQ(e.utf8_error(), text::Utf8Error(2, Some(u8{1})));
    // The source is the UTF-8 error itself, so the outer message can stay general while the
    // position is found one level down.
    ASSERT_NE(e.source(), nullptr);
    EXPECT_EQ(render<"{}">(*e.source()), "invalid utf-8 sequence of 1 bytes from index 2");
    EXPECT_EQ(e.source()->description(), str("invalid utf-8: corrupt contents"));
    // A failed conversion loses nothing: the terminator is put back after the three bytes, and the
    // block's spare byte leaves room for it.
    const CString rebuilt = static_cast<IntoStringError&&>(err.error()).into_cstring();
    EXPECT_EQ(bytes_of(rebuilt.as_bytes_with_nul()), "ab\xFF\0"s);
    EXPECT_EQ(rebuilt.as_bytes().data(), q);  // rebuilt in the same block
}

TEST(CStringConversionTest, OwnerTypeChangesKeepTheStorage) {
    CString c = CString::new_(str("abc")).unwrap();
    const char* p = c.as_ptr();
    // Each change of owner moves the pointer along and leaves the source given up, so the string's
    // address must stay p through all the steps.
    BoxedCStr boxed = static_cast<CString&&>(c).into_boxed_c_str();
    EXPECT_EQ(boxed.as_c_str().as_ptr(), p);
    CString back = static_cast<BoxedCStr&&>(boxed).into_c_string();
    EXPECT_EQ(back.as_ptr(), p);

    // From here no object owns the block; it must go back through from_raw to be released. A bare
    // pointer carries no length, so from_raw has to find the terminator again: "abc" gives 4
    // bytes.
    char* raw = static_cast<CString&&>(back).into_raw();
    EXPECT_EQ(raw, p);
    const CString retaken = CString::from_raw(raw);
    EXPECT_EQ(retaken.as_bytes_with_nul().len(), 4u);

    // A borrowed view of a literal with static storage. Both to_owned and to_boxed must copy, as
    // the literal can't be freed by an owner.
    const CStr foreign = CStr::from_ptr("foreign");
    EXPECT_EQ(foreign.to_bytes().len(), 7u);
    const CString owned = foreign.to_owned();
    EXPECT_NE(owned.as_ptr(), foreign.as_ptr());
    EXPECT_EQ(owned.as_c_str(), foreign);
    const BoxedCStr boxed_copy = foreign.to_boxed();
    EXPECT_EQ(boxed_copy.as_c_str(), foreign);

    EXPECT_EQ(foreign.to_str().value(), str("foreign"));
    const CString bad = CString::new_(vec("x\xFF"s)).unwrap();
    EXPECT_TRUE(bad.as_c_str().to_str().is_err());
    // The lone 0xFF becomes U+FFFD, encoded as EF BF BD, so two bytes turn into four. to_str
    // refuses the same input instead of altering it.
    EXPECT_EQ(bad.as_c_str().to_string_lossy().as_str(), str("x\xEF\xBF\xBD"));
}

TEST(CStringCloneTest, CloneIntoReusesTheTargetAndEndsExactlySized) {
    CString target = CString::new_(str("a longer previous value")).unwrap();
    // The old value needs 24 bytes with its terminator and the new one 6. The final capacity of 6
    // shows that the spare room is not kept.
    CStr::from_ptr("short").clone_into(target);
    EXPECT_EQ(target.as_c_str(), CStr::from_ptr("short"));
    EXPECT_EQ(static_cast<CString&&>(target).into_bytes_with_nul().capacity(), 6u);

    CString small = CString::new_(str("ab")).unwrap();
    // The opposite direction: 3 bytes must grow to 13.
    CStr::from_ptr("abcdefghijkl").clone_into(small);
    EXPECT_EQ(small.as_c_str(), CStr::from_ptr("abcdefghijkl"));

    // A suffix of the target itself.
    CString self = CString::new_(str("prefix-suffix")).unwrap();
    // Index 7 is just past "prefix-", so the source lies inside the buffer being replaced.
    // Clearing or freeing the target before the bytes are moved would destroy them. The next call
    // covers full overlap, where source and target are the same string.
    self.as_c_str().slice_from(7).clone_into(self);
    EXPECT_EQ(self.as_c_str(), CStr::from_ptr("suffix"));
    self.as_c_str().clone_into(self);
    EXPECT_EQ(self.as_c_str(), CStr::from_ptr("suffix"));

    CString assigned;
    assigned = self;
    // Comparing with self after the assignment also shows that the source was left intact.
    EXPECT_EQ(assigned, self);
}

TEST(CStrViewTest, SliceFromKeepsTheTerminator) {
    const CStr s = CStr::from_ptr("abc");
    EXPECT_EQ(s.slice_from(0), s);
    EXPECT_EQ(s.slice_from(1), CStr::from_ptr("bc"));
    const CStr end = s.slice_from(3);  // the byte count: the empty C string
    EXPECT_EQ(end.to_bytes().len(), 0u);
    // Same storage, three bytes on: slicing moves the start and leaves the end at the existing
    // terminator, so no copy is needed.
    EXPECT_EQ(end.as_ptr(), s.as_ptr() + 3);
}

TEST(CStrViewDeathTest, SliceFromPastTheTerminatorPanics) {
    // The bound counts the terminator. For "abc" the length is 4, so 3 is the last valid index and
    // 4 panics; for the empty string just 0 is valid.
    EXPECT_DEATH((void)CStr::from_ptr("abc").slice_from(4),
                 "panicked at 'index out of bounds: the len is 4 but the index is 4'");
    EXPECT_DEATH((void)CStr().slice_from(1), "panicked at 'index out of bounds: the len is 1 but the index is 1'");
}

TEST(CStrOrderTest, EqualityAndOrderOverTheBytes) {
    const CString ab = CString::new_(str("ab")).unwrap();
    const CString ab2 = CString::new_(str("ab")).unwrap();
    EXPECT_EQ(ab, ab2);
    EXPECT_EQ(ab, ab.as_c_str());
    // A prefix sorts before the longer string, while the next line shows that the first differing
    // byte outweighs length.
    EXPECT_LT(ab.as_c_str(), CStr::from_ptr("abc"));
    EXPECT_LT(ab.as_c_str(), CStr::from_ptr("b"));
    EXPECT_LT(CStr(), ab.as_c_str());
    // Bytes compare as unsigned. With a signed char, 0x80 would be -128 and sort before 0x7F.
    EXPECT_LT(CStr::from_ptr("a\x7F"), CStr::from_ptr("a\x80"));
    EXPECT_NE(ab.as_c_str(), CStr::from_ptr("abc"));
    EXPECT_EQ(CStr::from_ptr("abc") <=> CStr::from_ptr("abc"), std::strong_ordering::equal);
}

TEST(NulErrorTest, IntoIoError) {
    Result<CString, NulError> r = CString::new_(str::from_utf8_unchecked("a\0", 2));
    ASSERT_TRUE(r.is_err());
    // The conversion consumes the NulError and keeps neither position nor bytes: the io::Error
    // holds a fixed message under InvalidInput.
    const io::Error e = io::from(static_cast<NulError&&>(r.error()));
    EXPECT_EQ(e.kind(), io::ErrorKind::InvalidInput);
    EXPECT_EQ(render<"{}">(e), "data provided contains a nul byte");
    EXPECT_EQ(render<"{:?}">(e), R"(Custom { kind: InvalidInput, error: "data provided contains a nul byte" })");
}

}  // namespace
}  // namespace quon::ffi
