// The provided bodies of Read, BufRead and Write, driven by scripted streams
// (short counts, 0, EINTR, errors, exceptions), and the in-memory streams:
// the vector writer, the cursor, the fixed slice writer, Empty, Repeat, Sink.
#include <deque>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosted/io/mod.hpp"
#include "support/string_sink.hpp"

namespace quon::io {
namespace {

using test::render;

// The view borrows the string, so the string must outlive every use of the view. A literal
// argument goes to the array overload below instead, which avoids a view into a temporary
// std::string.
Slice<const u8> bytes(const std::string& s) { return Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }
// A literal's bytes, without its terminator; the view never dangles.
template <usize N>
Slice<const u8> bytes(const char (&literal)[N]) {
    // N counts the terminator: "ab" has N == 3 and gives a view of 2 bytes.
    return Slice<const u8>(reinterpret_cast<const u8*>(literal), N - 1);
}
// Copies by length, not up to a terminator, so zero bytes survive. The cursor test compares a
// vector that starts with five of them.
std::string text(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }
std::string text(const Vec<u8>& v) { return text(v.as_slice()); }
std::string text(const String& s) { return std::string(s.data(), s.len()); }
std::string message(const Error& e) { return render<"{}">(e); }

// One step of a scripted stream.
struct Step {
    // Eof is a 0-byte result in the middle of the script: it is used up like any other step, and
    // the steps behind it stay playable. Overrun has its effect through `read`; through `fill_buf`
    // it shows an empty slice.
    enum Kind { Data, Eof, Fail, Overrun, Throw } kind;
    std::string data = {};                 // Data: what the stream offers (a read takes what fits)
    ErrorKind error = ErrorKind::Other;    // Fail
};
// Give it at least one byte. An empty chunk makes `read` return 0, which a caller takes for the
// end of the stream.
Step chunk(std::string s) { return {Step::Data, std::move(s)}; }
Step eof() { return {Step::Eof}; }
// The empty braces fill the data member so that k lands in error.
Step fail(ErrorKind k) { return {Step::Fail, {}, k}; }
Step intr() { return fail(ErrorKind::Interrupted); }
Step overrun() { return {Step::Overrun}; }
Step throws() { return {Step::Throw}; }

// A reader and buffered reader that plays its steps in order; after the
// last one it is at the end of the stream. `read` takes from the current
// data step what fits; `fill_buf` shows the whole data step.
class ScriptedReader final : public BufRead {
public:
    // The steps are copied into a deque because playing them removes them from the front, and the
    // tests' case tables stay unchanged.
    explicit ScriptedReader(std::vector<Step> steps, Initializer init = Initializer::zeroing())
        : steps_(steps.begin(), steps.end()), init_(init) {}

    // The buffer is recorded before the script is looked at, so `offered` gains an entry for each
    // call, including calls that fail, throw or hit the end.
    Result<usize> read(Slice<u8> buf) override {
        offered.push_back(buf.len());
        bool zero = true;
        // This must run before the copy below, while the buffer still holds what the caller
        // prepared. An empty buffer counts as zeroed.
        for (u8 b : buf) zero = zero && b == 0;
        offered_zeroed.push_back(zero);
        if (steps_.empty()) return Ok(usize{0});
        Step& s = steps_.front();
        switch (s.kind) {
            case Step::Data: {
                // A chunk larger than the buffer is handed out over several calls: with room for
                // 3, "cdefgh" gives "cde" and leaves "fgh" as the front step.
                const usize n = std::min(buf.len(), s.data.size());
                std::copy_n(s.data.data(), n, buf.data());
                s.data.erase(0, n);
                // A used-up step has to go at once. Left in place, it would make the next read
                // return 0 and look like the end of the stream.
                if (s.data.empty()) steps_.pop_front();
                return Ok(n);
            }
            // Claims one byte more than the buffer holds without touching the buffer. The step is
            // not removed, so a further read would claim the same again.
            case Step::Overrun: return Ok(buf.len() + 1);
            default: return take_other();
        }
    }
    Initializer initializer() const override { return init_; }

    // The slice points into the front step's string, so it is valid only until the next `consume`
    // or `read` changes that string. Calling again without consuming shows the same bytes again.
    Result<Slice<const u8>> fill_buf() override {
        ++fills;
        if (steps_.empty()) return Ok(Slice<const u8>());
        if (steps_.front().kind == Step::Data) return Ok(bytes(steps_.front().data));
        Result<usize> other = take_other();
        // The error is moved into a new Result because take_other returns a count and this
        // function returns a slice. The failing step is already gone, so a retry after Interrupted
        // goes on with the next step.
        if (other.is_err()) return Err(static_cast<Error&&>(other.error()));
        return Ok(Slice<const u8>());
    }
    void consume(usize n) override {
        // With the script finished, or with a step at the front that carries no data, there is
        // nothing to consume and the call does nothing.
        if (steps_.empty() || steps_.front().kind != Step::Data) return;
        std::string& d = steps_.front().data;
        // Clamped to the step's size, so consuming too much cannot reach into the following chunk.
        d.erase(0, std::min(n, d.size()));
        if (d.empty()) steps_.pop_front();
    }

    std::string rest() const {
        std::string r;
        // Steps other than Data hold an empty string and add nothing, so this is exactly the data
        // not yet taken.
        for (const Step& s : steps_) r += s.data;
        return r;
    }

    std::vector<usize> offered;       // the buffer length of every read
    std::vector<bool> offered_zeroed;  // whether that buffer was all zero bytes
    int fills = 0;

private:
    Result<usize> take_other() {
        // A copy, because pop_front destroys the step. Removing it before throwing or returning
        // lets the next call move on instead of failing the same way forever.
        const Step s = steps_.front();
        steps_.pop_front();
        if (s.kind == Step::Throw) throw std::runtime_error("reader failed");
        if (s.kind == Step::Fail) return Err(Error(s.error));
        // Reached for Eof, and for Overrun when it is met through `fill_buf`.
        return Ok(usize{0});
    }

    std::deque<Step> steps_;
    Initializer init_;
};

// What one write call was offered: its buffers' contents in order.
using Call = std::vector<std::string>;

// A writer that plays its steps in order (Data steps are unused; `accept`
// steps give the most one call takes), then takes `per_call` bytes a call.
struct WStep {
    // Accept limits one call to `accept` bytes, and accept(0) gives the successful write of
    // nothing that the loops must turn into WriteZero.
    enum Kind { Accept, Fail, Overrun } kind;
    usize accept = 0;
    ErrorKind error = ErrorKind::Other;
};
WStep accept(usize n) { return {WStep::Accept, n}; }
WStep wfail(ErrorKind k) { return {WStep::Fail, 0, k}; }
WStep wintr() { return wfail(ErrorKind::Interrupted); }

class ScriptedWriter final : public Write {
public:
    // The default per_call is the largest usize, which means no limit once the steps have run out.
    explicit ScriptedWriter(std::vector<WStep> steps = {}, usize per_call = std::numeric_limits<usize>::max())
        : steps_(steps.begin(), steps.end()), per_call_(per_call) {}

    Result<usize> write(Slice<const u8> b) override {
        // A plain write becomes a list of one buffer, so both entry points share `take` and a
        // plain write shows up in `calls` as a one-element Call.
        const IoSlice one[] = {IoSlice(b)};
        return take(Slice<const IoSlice>(one));
    }
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override { return take(bufs); }
    bool is_write_vectored() const override { return true; }
    Result<Unit> flush() override { return Ok(); }

    std::vector<Call> calls;
    std::string written;

private:
    // Plays one step against the joined contents of the buffers. The offer is logged before the
    // outcome is chosen, so `calls` also lists attempts that were interrupted or failed, while
    // `written` grows just by what was accepted.
    Result<usize> take(Slice<const IoSlice> bufs) {
        Call call;
        std::string all;
        for (const IoSlice& b : bufs) {
            // Stored as copied text, because write_all_vectored moves the caller's slices forward
            // between calls and a stored view could not show what was offered at the time.
            call.push_back(text(b.as_slice()));
            all += call.back();
        }
        calls.push_back(call);
        usize limit = per_call_;
        if (!steps_.empty()) {
            const WStep s = steps_.front();
            steps_.pop_front();
            if (s.kind == WStep::Fail) return Err(Error::new_(s.error, "scripted"));
            if (s.kind == WStep::Overrun) return Ok(all.size() + 1);
            // The step's limit replaces per_call_ for this one call; the smaller of the two is not
            // taken.
            limit = s.accept;
        }
        // The limit applies to the joined bytes, so it can end inside a later buffer: 3 bytes of
        // {"ab", "cde"} are "abc".
        const usize n = std::min(limit, all.size());
        written += all.substr(0, n);
        return Ok(n);
    }

    std::deque<WStep> steps_;
    usize per_call_;
};

// The expected outcome of one loop: success with a count, or an error kind
// and (for the library's own errors) its text.
struct Outcome {
    // `count` matters just for results that carry a usize, and an empty `text` means that the
    // message is not checked.
    bool ok;
    usize count = 0;
    ErrorKind kind = ErrorKind::Other;
    std::string text = {};
};
Outcome ok(usize n = 0) { return {true, n}; }
Outcome err(ErrorKind k, std::string t = "") { return {false, 0, k, std::move(t)}; }

template <class T>
void expect_outcome(Result<T>& r, const Outcome& want) {
    // A failed ASSERT returns from this helper but not from the test that called it. It also
    // guards the lines below, which read the value or the error according to `want.ok`.
    ASSERT_EQ(r.is_ok(), want.ok);
    if (want.ok) {
        // read_exact and the write loops return Unit, which has no count to compare.
        if constexpr (std::is_same_v<T, usize>) {
            EXPECT_EQ(r.value(), want.count);
        }
        return;
    }
    EXPECT_EQ(r.error().kind(), want.kind);
    // Interrupted means "try again", so the loops must absorb it. This check holds even if a table
    // row were to ask for that kind by mistake.
    EXPECT_NE(r.error().kind(), ErrorKind::Interrupted);
    if (!want.text.empty()) {
        EXPECT_EQ(message(r.error()), want.text);
        EXPECT_NE(r.error().get_ref(), nullptr) << "library errors are Custom";
    }
}

const std::string EOF_TEXT = "failed to fill whole buffer";
const std::string UTF8_TEXT = "stream did not contain valid UTF-8";
const std::string WRITE_ZERO_TEXT = "failed to write whole buffer";

TEST(ReadLoopsTest, ScriptedReaders) {
    enum Op { ToEnd, Exact5, ToString, UntilSemicolon, Line };
    // `want.count` covers the newly added bytes, whereas `content` includes the prefix. `rest`
    // catches a loop that takes more from the stream than it should.
    struct Case {
        const char* name;
        Op op;
        std::string prefix;  // already in the vector or string (Exact5: none)
        std::vector<Step> steps;
        Outcome want;
        std::string content;  // vector/string afterwards; Exact5: the buffer, '.' where unfilled
        std::string rest = {};
    };
    // In the split-character case the chunks hold 2 and 4 bytes, giving a count of 6 without the
    // 2-byte prefix. Neither chunk is valid UTF-8 alone, so validation has to look at the appended
    // bytes together. If a read error and invalid bytes meet, the read error is returned and the
    // string goes back to its prefix.
    const Case cases[] = {
        {"short counts", ToEnd, "", {chunk("ab"), chunk("c"), chunk("defg")}, ok(7), "abcdefg"},
        {"interrupts between reads", ToEnd, "", {chunk("ab"), intr(), intr(), chunk("cd")}, ok(4), "abcd"},
        {"error keeps the bytes read", ToEnd, "x", {chunk("ab"), fail(ErrorKind::TimedOut)}, err(ErrorKind::TimedOut),
         "xab"},
        {"appends after the prefix", ToEnd, "xy", {chunk("z")}, ok(1), "xyz"},
        {"empty stream", ToEnd, "keep", {}, ok(0), "keep"},
        {"stops at the first 0", ToEnd, "", {chunk("a"), eof(), chunk("b")}, ok(1), "a", "b"},
        {"exact over short counts", Exact5, "", {chunk("ab"), intr(), chunk("cdefgh")}, ok(), "abcde", "fgh"},
        {"exact at an early end", Exact5, "", {chunk("abc")}, err(ErrorKind::UnexpectedEof, EOF_TEXT), "abc.."},
        {"exact error", Exact5, "", {chunk("a"), fail(ErrorKind::BrokenPipe)}, err(ErrorKind::BrokenPipe), "a...."},
        {"string split inside a character", ToString, "\xC3\xA9", {chunk("h\xC3"), chunk("\xA9llo")}, ok(6),
         "\xC3\xA9h\xC3\xA9llo"},
        {"string ends inside a character", ToString, "pre", {chunk("ok\xE2\x82")},
         err(ErrorKind::InvalidData, UTF8_TEXT), "pre"},
        {"invalid bytes and an error: the error", ToString, "pre", {chunk("\xFF"), fail(ErrorKind::TimedOut)},
         err(ErrorKind::TimedOut), "pre"},
        {"valid bytes and an error: bytes kept", ToString, "", {chunk("ok"), fail(ErrorKind::TimedOut)},
         err(ErrorKind::TimedOut), "ok"},
        {"until across chunks", UntilSemicolon, "", {chunk("ab"), chunk("c;d")}, ok(4), "abc;", "d"},
        {"until with interrupts to the end", UntilSemicolon, "", {chunk("ab"), intr(), chunk("c")}, ok(3), "abc"},
        {"until error keeps bytes", UntilSemicolon, "", {chunk("ab"), fail(ErrorKind::TimedOut)},
         err(ErrorKind::TimedOut), "ab"},
        {"until delimiter first", UntilSemicolon, "", {chunk(";;")}, ok(1), ";", ";"},
        {"line not UTF-8", Line, "ok", {chunk("\xC3(\nz")}, err(ErrorKind::InvalidData, UTF8_TEXT), "ok", "z"},
        {"line at the end without newline", Line, "", {chunk("tail")}, ok(4), "tail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReader r(c.steps);
        switch (c.op) {
            case ToEnd: {
                Vec<u8> v = Vec<u8>::from_slice(bytes(c.prefix));
                Result<usize> got = r.read_to_end(v);
                expect_outcome(got, c.want);
                EXPECT_EQ(text(v), c.content);
                break;
            }
            case Exact5: {
                // The dots make it visible how far the buffer was filled: "abc" followed by the
                // end of the stream leaves "abc..".
                u8 buf[5] = {'.', '.', '.', '.', '.'};
                Result<Unit> got = r.read_exact(Slice<u8>(buf));
                expect_outcome(got, c.want);
                EXPECT_EQ(text(Slice<const u8>(buf, 5)), c.content);
                break;
            }
            case ToString: {
                // The unchecked conversion requires valid UTF-8, so a prefix in the table must not
                // end inside a character.
                String s = String::from(str::from_utf8_unchecked(c.prefix.data(), c.prefix.size()));
                Result<usize> got = r.read_to_string(s);
                expect_outcome(got, c.want);
                EXPECT_EQ(text(s), c.content);
                break;
            }
            case UntilSemicolon: {
                Vec<u8> v = Vec<u8>::from_slice(bytes(c.prefix));
                Result<usize> got = r.read_until(u8{';'}, v);
                expect_outcome(got, c.want);
                EXPECT_EQ(text(v), c.content);
                break;
            }
            case Line: {
                String s = String::from(str::from_utf8_unchecked(c.prefix.data(), c.prefix.size()));
                Result<usize> got = r.read_line(s);
                expect_outcome(got, c.want);
                EXPECT_EQ(text(s), c.content);
                break;
            }
        }
        // For example, "c;d" read up to ';' must leave "d", and an Eof step in the middle must
        // leave the chunk behind it unread.
        EXPECT_EQ(r.rest(), c.rest);
    }
}

TEST(ReadLoopsTest, ReadExactOfNothingMakesNoCall) {
    ScriptedReader r({chunk("a")});
    EXPECT_TRUE(r.read_exact(Slice<u8>()).is_ok());
    // The stream has data ready, so an empty log shows that the loop returned before asking for
    // any.
    EXPECT_TRUE(r.offered.empty());
}

TEST(ReadLoopsTest, ReadToEndZeroesOnlyForZeroingReaders) {
    for (Initializer init : {Initializer::zeroing(), Initializer::nop()}) {
        // Capacity beyond the length holds 0xAA bytes from earlier use.
        Vec<u8> v;
        // Growing to 64 and then cutting back to 1 leaves known nonzero bytes in the spare
        // capacity. Without them the nop case could not tell untouched memory from zeroed memory.
        v.resize(64, u8{0xAA});
        v.truncate(1);
        ScriptedReader r({chunk("b")}, init);
        ASSERT_TRUE(r.read_to_end(v).is_ok());
        // The literal is in two parts because 'b' is a hex digit: "\xAAb" would be read as one
        // escape.
        EXPECT_EQ(text(v), "\xAA" "b");
        // One read takes "b" and the second gets the 0 that ends the loop.
        ASSERT_EQ(r.offered.size(), 2u);
        // The working area is the whole capacity after the filled bytes.
        EXPECT_EQ(r.offered[0], v.capacity() - 1);
        // A zeroing reader must be shown zeros, and a nop reader must be shown the old 0xAA bytes,
        // which proves that no zeroing took place.
        EXPECT_EQ(r.offered_zeroed[0], init.should_initialize());
    }
    EXPECT_EQ(render<"{:?}">(Initializer::zeroing()), "Initializer(true)");
    EXPECT_EQ(render<"{:?}">(Initializer::nop()), "Initializer(false)");
}

TEST(ReadLoopsTest, ReadToEndGrowsByAtLeast32WheneverFull) {
    ScriptedReader r({chunk(std::string(100, 'q'))});
    Vec<u8> v;
    ASSERT_TRUE(r.read_to_end(v).is_ok());
    EXPECT_EQ(v.len(), 100u);
    // An empty buffer would make the reader return 0, which looks just like the end of the stream
    // and would cut the data short.
    for (usize n : r.offered) EXPECT_GE(n, 1u);
    EXPECT_GE(r.offered[0], 32u);
    EXPECT_GE(v.capacity(), v.len());
}

TEST(ReadLoopsTest, AThrowingReaderLeavesOnlyWhatWasFilled) {
    ScriptedReader r({chunk("abc"), throws()});
    Vec<u8> v = Vec<u8>::from_slice(bytes("x"));
    EXPECT_THROW((void)r.read_to_end(v), std::runtime_error);
    // "abc" arrived in a read that finished before the throw, so it stays behind the prefix.
    EXPECT_EQ(text(v), "xabc");

    // Bytes not yet validated never stay in a string.
    ScriptedReader s({chunk("ok"), throws()});
    String str = String::from("pre");
    EXPECT_THROW((void)s.read_to_string(str), std::runtime_error);
    EXPECT_EQ(text(str), "pre");

    // No newline has been found when the reader throws, so "ab" has been taken from the stream but
    // must not show up in the string.
    ScriptedReader l({chunk("ab"), throws()});
    String line = String::from("pre");
    EXPECT_THROW((void)l.read_line(line), std::runtime_error);
    EXPECT_EQ(text(line), "pre");
}

TEST(ReadLoopsDeathTest, AReaderReportingMoreThanOfferedPanics) {
    // The statement runs in a child process, so the panic does not end the test program. The
    // expected message is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(
        {
            ScriptedReader r({overrun()});
            Vec<u8> v;
            (void)r.read_to_end(v);
        },
        "panicked at 'assertion failed: n <= buf.len\\(\\)'");
    EXPECT_DEATH(
        {
            ScriptedReader r({overrun()});
            u8 buf[4];
            (void)r.read_exact(Slice<u8>(buf));
        },
        "panicked at 'assertion failed: n <= buf.len\\(\\)'");
}

// Differential: read_until over random chunkings and interruptions splits
// the data exactly as a plain search for the delimiter does.
TEST(ReadLoopsTest, ReadUntilMatchesASplitAtEveryChunking) {
    // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 200; ++round) {
        std::string all;
        // Lengths run from 0 to 59; 0 covers a stream with no data, where the first read_until
        // must return 0.
        const int len = static_cast<int>(rng() % 60);
        for (int i = 0; i < len; ++i) all += "ab;"[rng() % 3];
        std::vector<Step> steps;
        for (usize at = 0; at < all.size();) {
            // About one chunk in four is preceded by an interruption, which must not change the
            // pieces returned.
            if (rng() % 4 == 0) steps.push_back(intr());
            // At least 1, because an empty chunk would look like the end of the stream, and at
            // most what is left of the data.
            const usize n = std::min<usize>(1 + rng() % 7, all.size() - at);
            steps.push_back(chunk(all.substr(at, n)));
            at += n;
        }
        // The reference split keeps the delimiter with its piece: "a;;b" gives "a;", ";" and "b".
        // Data that ends in ';' gives no empty last piece.
        std::vector<std::string> want;
        for (usize at = 0; at < all.size();) {
            const usize semi = all.find(';', at);
            const usize end = semi == std::string::npos ? all.size() : semi + 1;
            want.push_back(all.substr(at, end - at));
            at = end;
        }
        ScriptedReader r(steps);
        std::vector<std::string> got;
        // Each piece gets a new vector, so its length must equal the returned count. A count of 0
        // can only mean the end, since a found delimiter counts as a byte itself.
        for (;;) {
            Vec<u8> v;
            Result<usize> n = r.read_until(u8{';'}, v);
            ASSERT_TRUE(n.is_ok());
            ASSERT_EQ(n.value(), v.len());
            if (n.value() == 0) break;
            got.push_back(text(v));
        }
        EXPECT_EQ(got, want) << all;
    }
}

TEST(ReadLoopsTest, ReadLineOnACursor) {
    Cursor c(Vec<u8>::from_slice(bytes("ab\ncd")));
    String s;
    // The count includes the newline. read_line appends, which is why the string is cleared before
    // each further call.
    EXPECT_EQ(c.read_line(s).value(), 3u);
    EXPECT_EQ(text(s), "ab\n");
    s.clear();
    EXPECT_EQ(c.read_line(s).value(), 2u);
    EXPECT_EQ(text(s), "cd");
    s.clear();
    EXPECT_EQ(c.read_line(s).value(), 0u);
    EXPECT_EQ(text(s), "");
}

TEST(WriteLoopsTest, ScriptedWriters) {
    enum Op { All, Vectored };
    struct Case {
        const char* name;
        Op op;
        std::vector<std::string> input;  // All: one piece
        std::vector<WStep> steps;
        usize per_call;
        Outcome want;
        // One entry per attempt, so this fixes how often the writer is called and what it is
        // offered each time, not just the final bytes.
        std::vector<Call> calls;
        std::string written;
    };
    const usize any = std::numeric_limits<usize>::max();
    // In "empty buffers are skipped" the leading empty buffer is dropped before the first call,
    // while the inner one stays in the list until the bytes before it are written. One byte per
    // call then gives three calls. An interruption repeats the same offer, as the doubled {"abcd"}
    // and {"cd"} show.
    const Case cases[] = {
        {"three bytes per call", All, {"abcdefgh"}, {}, 3, ok(), {{"abcdefgh"}, {"defgh"}, {"gh"}}, "abcdefgh"},
        {"interrupts retried", All, {"abcd"}, {wintr(), accept(2), wintr()}, any, ok(),
         {{"abcd"}, {"abcd"}, {"cd"}, {"cd"}}, "abcd"},
        {"zero is WriteZero", All, {"abc"}, {accept(1), accept(0)}, any, err(ErrorKind::WriteZero, WRITE_ZERO_TEXT),
         {{"abc"}, {"bc"}}, "a"},
        {"error returned", All, {"abc"}, {wintr(), wfail(ErrorKind::TimedOut)}, any, err(ErrorKind::TimedOut),
         {{"abc"}, {"abc"}}, ""},
        {"nothing makes no call", All, {""}, {}, any, ok(), {}, ""},
        {"second call gets only the rest", Vectored, {"ab", "cde"}, {}, 3, ok(), {{"ab", "cde"}, {"de"}}, "abcde"},
        {"empty buffers are skipped", Vectored, {"", "ab", "", "c"}, {}, 1, ok(),
         {{"ab", "", "c"}, {"b", "", "c"}, {"c"}}, "abc"},
        {"all empty makes no call", Vectored, {"", ""}, {}, any, ok(), {}, ""},
        {"vectored interrupts then error", Vectored, {"ab", "c"}, {wintr(), accept(1), wfail(ErrorKind::TimedOut)},
         any, err(ErrorKind::TimedOut), {{"ab", "c"}, {"ab", "c"}, {"b", "c"}}, "a"},
        {"vectored zero", Vectored, {"ab"}, {accept(0)}, any, err(ErrorKind::WriteZero, WRITE_ZERO_TEXT), {{"ab"}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWriter w(c.steps, c.per_call);
        Result<Unit> r = Ok();
        if (c.op == All) {
            r = w.write_all(bytes(c.input[0]));
        } else {
            // A new list for each case, since the loop moves its slices forward. The slices point
            // into c.input, which outlives them.
            std::vector<IoSlice> list;
            for (const std::string& s : c.input) list.emplace_back(bytes(s));
            r = w.write_all_vectored(Slice<IoSlice>(list.data(), list.size()));
        }
        expect_outcome(r, c.want);
        EXPECT_EQ(w.calls, c.calls);
        EXPECT_EQ(w.written, c.written);
    }
}

TEST(WriteLoopsTest, VectoredWriteAdvancesTheCallersBuffersInPlace) {
    const std::string ab = "ab", cde = "cde";
    IoSlice list[] = {IoSlice(bytes(ab)), IoSlice(bytes(cde))};
    // The first call takes "ab" and "c". The failure then stops the loop halfway, so the change to
    // the array can be seen.
    ScriptedWriter w({accept(3), wfail(ErrorKind::TimedOut)});
    EXPECT_TRUE(w.write_all_vectored(Slice<IoSlice>(list)).is_err());
    // Of the 3 bytes accepted, 2 use up the first buffer and 1 shortens the second from "cde" to
    // "de". The caller must not reuse the list as if it still held the full input.
    EXPECT_EQ(text(list[1].as_slice()), "de");
}

TEST(WriteLoopsDeathTest, AWriterReportingMoreThanOfferedPanics) {
    EXPECT_DEATH(
        {
            ScriptedWriter w(std::vector<WStep>{WStep{WStep::Overrun}});
            (void)w.write_all(bytes("abc"));
        },
        "panicked at 'assertion failed: n <= buf.len\\(\\)'");
}

TEST(IoSliceTest, AdvanceDropsWholeBuffersThenShortensTheNext) {
    const std::string a = "ab", b = "cd", c = "efg";
    struct Case {
        usize n;
        std::vector<std::string> left;
    };
    // Advancing by 5 drops "ab" and "cd" for 4 bytes and cuts 1 from "efg", leaving "fg". The
    // buffers hold 7 bytes in total, and going past that with 9 leaves an empty list instead of
    // panicking.
    const Case cases[] = {
        {0, {"ab", "cd", "efg"}}, {1, {"b", "cd", "efg"}}, {2, {"cd", "efg"}}, {5, {"fg"}}, {7, {}}, {9, {}},
    };
    for (const Case& k : cases) {
        IoSlice list[] = {IoSlice(bytes(a)), IoSlice(bytes(b)), IoSlice(bytes(c))};
        Slice<IoSlice> view(list);
        // The view itself is changed: afterwards it covers just the buffers that still have bytes.
        IoSlice::advance_slices(view, k.n);
        std::vector<std::string> left;
        for (const IoSlice& s : view) left.push_back(text(s.as_slice()));
        EXPECT_EQ(left, k.left) << k.n;
    }
    u8 raw[4] = {1, 2, 3, 4};
    IoSliceMut m[] = {IoSliceMut(Slice<u8>(raw, 1)), IoSliceMut(Slice<u8>(raw + 1, 3))};
    Slice<IoSliceMut> mv(m);
    // The first buffer holds 1 byte and is dropped. The second byte comes off {2, 3, 4}, leaving
    // [3, 4].
    IoSliceMut::advance_slices(mv, 2);
    ASSERT_EQ(mv.len(), 1u);
    EXPECT_EQ(render<"{:?}">(mv[0]), "[3, 4]");
    EXPECT_EQ(render<"{:?}">(IoSlice(bytes("ab"))), "[97, 98]");
    EXPECT_EQ(render<"{:?}">(IoSlice()), "[]");
}

TEST(IoSliceDeathTest, AdvancingPastTheEndPanics) {
    EXPECT_DEATH(
        {
            IoSlice s(bytes("ab"));
            s.advance(3);
        },
        "panicked at 'advancing IoSlice beyond its length'");
    EXPECT_DEATH(
        {
            u8 raw[1];
            IoSliceMut s{Slice<u8>(raw)};
            s.advance(2);
        },
        "panicked at 'advancing IoSlice beyond its length'");
}

// Formatting functions that misbehave in the ways write_fmt must sort out.
struct FailsAlone {};
// then_fail chooses between passing on the second write's result and reporting success whatever
// happened.
struct IgnoresFailures {
    bool then_fail;
};
struct Wide {};

}  // namespace
}  // namespace quon::io

namespace quon::fmt {
// A specialization has to be declared in a namespace that encloses its template, so the test
// namespaces are closed above and opened again below.
template <>
struct Impl<io::FailsAlone, Display> {
    // Fails without writing, so the stream has no error of its own that write_fmt could return.
    static Result fmt(const io::FailsAlone&, Formatter&) { return fmt::err(); }
};
// Writes twice ignoring the first failure; the second error replaces it.
template <>
struct Impl<io::IgnoresFailures, Display> {
    static Result fmt(const io::IgnoresFailures& v, Formatter& f) {
        (void)f.write_str("one");
        // Runs even when "one" has failed, so a single write_fmt call can meet two stream errors.
        Result second = f.write_str("two");
        return v.then_fail ? second : fmt::ok();
    }
};
}  // namespace quon::fmt

namespace quon::io {
namespace {

TEST(WriteFmtTest, ReturnsTheWritersErrorOrFormatterError) {
    {
        // The pieces arrive as "12", "-" and "34". The first uses the accept step, the second
        // meets BrokenPipe, and "34" is not written.
        ScriptedWriter w({accept(2), wfail(ErrorKind::BrokenPipe)});
        Result<Unit> r = w.write_fmt(fmt::format_args<"{}-{}">(12, 34));
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().kind(), ErrorKind::BrokenPipe);
        EXPECT_EQ(w.written, "12");
    }
    {
        // The stream works and takes "a", then formatting fails by itself, so write_fmt has to
        // supply an error of its own.
        ScriptedWriter w;
        Result<Unit> r = w.write_fmt(fmt::format_args<"a{}b">(FailsAlone{}));
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().kind(), ErrorKind::Other);
        EXPECT_EQ(message(r.error()), "formatter error");
        EXPECT_EQ(render<"{:?}">(r.error()), "Custom { kind: Other, error: \"formatter error\" }");
        EXPECT_EQ(w.written, "a");
    }
    {
        // The second failure's error is the one returned.
        ScriptedWriter w({wfail(ErrorKind::BrokenPipe), wfail(ErrorKind::TimedOut)});
        Result<Unit> r = w.write_fmt(fmt::format_args<"{}">(IgnoresFailures{true}));
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().kind(), ErrorKind::TimedOut);
    }
    {
        // A formatting function that swallowed the failure: success.
        ScriptedWriter w({wfail(ErrorKind::BrokenPipe)});
        // "one" is lost to the scripted failure, while "two" and "!" reach the writer. The
        // formatting result decides about success, not the error seen on the way.
        EXPECT_TRUE(w.write_fmt(fmt::format_args<"{}!">(IgnoresFailures{false})).is_ok());
        EXPECT_EQ(w.written, "two!");
    }
    {
        // Every piece goes through write_all, so short writes are completed.
        ScriptedWriter w({}, 2);
        EXPECT_TRUE(w.write_fmt(fmt::format_args<"x={:>5}|{:?}">(7, "q")).is_ok());
        EXPECT_EQ(w.written, "x=    7|\"q\"");
    }
}

TEST(VecWriterTest, AppendsEverythingAndReservesTheVectoredSumFirst) {
    Vec<u8> v = Vec<u8>::from_slice(bytes(">"));
    // Built from a named vector, the writer appends to that vector, which is why `v` can be
    // checked directly afterwards.
    VecWriter w(v);
    EXPECT_EQ(w.write(bytes("ab")).value(), 2u);
    EXPECT_TRUE(w.write_all(bytes("cd")).is_ok());
    EXPECT_TRUE(w.write_fmt(fmt::format_args<"{}">(5)).is_ok());
    EXPECT_TRUE(w.flush().is_ok());
    EXPECT_TRUE(w.is_write_vectored());
    EXPECT_EQ(text(v), ">abcd5");

    // Ten pieces of ten: one reservation of 100, not five doublings to 160.
    const std::string ten(10, 't');
    std::vector<IoSlice> pieces(10, IoSlice(bytes(ten)));
    // Built from a temporary, the writer keeps the vector itself and get_ref gives access to it.
    // The braces matter: with parentheses this line would declare a function.
    VecWriter owned{Vec<u8>()};
    EXPECT_EQ(owned.write_vectored(Slice<const IoSlice>(pieces.data(), pieces.size())).value(), 100u);
    EXPECT_EQ(owned.get_ref().len(), 100u);
    EXPECT_EQ(owned.get_ref().capacity(), 100u);
}

TEST(CursorTest, WritesZeroExtendOverwriteThenAppend) {
    {
        Vec<u8> v;
        Cursor c(v);
        // The position lies beyond the empty vector, so the write first fills bytes 0 to 4 with
        // zeros, then adds "xy" and ends at 5 + 2 = 7.
        c.set_position(5);
        EXPECT_EQ(c.write(bytes("xy")).value(), 2u);
        EXPECT_EQ(text(v), std::string(5, '\0') + "xy");
        EXPECT_EQ(c.position(), 7u);
    }
    {
        Cursor c(Vec<u8>::from_slice(bytes("abcdef")));
        // From position 4, "X" and "Y" replace "ef" and "Z" is appended, giving "abcdXYZ".
        c.set_position(4);
        const IoSlice parts[] = {IoSlice(bytes("X")), IoSlice(bytes("YZ"))};
        EXPECT_EQ(c.write_vectored(Slice<const IoSlice>(parts)).value(), 3u);
        EXPECT_EQ(c.position(), 7u);
        // Moving back does not shorten the vector: the one-byte write replaces 'b' and leaves the
        // tail in place.
        c.set_position(1);
        EXPECT_TRUE(c.write_all(bytes("-")).is_ok());
        EXPECT_EQ(text(static_cast<Cursor<Vec<u8>>&&>(c).into_inner()), "a-cdXYZ");
    }
}

TEST(CursorTest, ReadsAndSeeks) {
    Cursor c(Vec<u8>::from_slice(bytes("0123456789")));
    EXPECT_EQ(c.initializer(), Initializer::nop());
    struct Case {
        SeekFrom target;
        bool ok;
        u64 pos;  // afterwards
    };
    // The rows share one cursor over 10 bytes, so their order matters: each starts where the one
    // before ended. 10 - 2 = 8, then 8 - 3 = 5, and 5 - 6 is negative, so it fails and the
    // position stays at 5. Seeking past the data is allowed, but passing the largest u64 is not.
    const Case cases[] = {
        {SeekFrom::End(-2), true, 8},
        {SeekFrom::Current(-3), true, 5},
        {SeekFrom::Current(-6), false, 5},
        {SeekFrom::End(std::numeric_limits<i64>::min()), false, 5},
        {SeekFrom::Start(100), true, 100},
        {SeekFrom::Current(std::numeric_limits<i64>::max()), true, 100 + u64{std::numeric_limits<i64>::max()}},
        {SeekFrom::Start(std::numeric_limits<u64>::max()), true, std::numeric_limits<u64>::max()},
        {SeekFrom::Current(1), false, std::numeric_limits<u64>::max()},
        {SeekFrom::Start(3), true, 3},
    };
    for (const Case& k : cases) {
        Result<u64> r = c.seek(k.target);
        ASSERT_EQ(r.is_ok(), k.ok) << render<"{:?}">(k.target);
        if (k.ok) {
            EXPECT_EQ(r.value(), k.pos);
        } else {
            EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
            EXPECT_EQ(message(r.error()), "invalid seek to a negative or overflowing position");
        }
        EXPECT_EQ(c.position(), k.pos);
    }
    u8 buf[4];
    // The last row left the cursor at 3, so four bytes give "3456" and "789" remains.
    ASSERT_TRUE(c.read_exact(Slice<u8>(buf)).is_ok());
    EXPECT_EQ(text(Slice<const u8>(buf, 4)), "3456");
    EXPECT_EQ(text(c.fill_buf().value()), "789");
    c.consume(100);  // clamped to what is buffered
    EXPECT_EQ(c.position(), 10u);
    EXPECT_EQ(c.read(Slice<u8>(buf)).value(), 0u);
    Vec<u8> rest;
    EXPECT_EQ(c.read_to_end(rest).value(), 0u);
}

TEST(SliceWriterTest, CopiesWhatFitsAndWriteAllReportsTheRest) {
    u8 buf[5];
    SliceWriter w{Slice<u8>(buf)};
    EXPECT_EQ(w.write(bytes("abc")).value(), 3u);
    EXPECT_EQ(w.write(bytes("def")).value(), 2u);
    // A full buffer gives a successful count of 0, not an error. write_all is what turns that 0
    // into WriteZero.
    EXPECT_EQ(w.write(bytes("g")).value(), 0u);
    EXPECT_EQ(w.unfilled().len(), 0u);
    EXPECT_EQ(text(Slice<const u8>(buf, 5)), "abcde");

    u8 small[4];
    SliceWriter s{Slice<u8>(small)};
    // Six digits meet four bytes of room. The digits that fit stay in the buffer although the call
    // reports an error.
    Result<Unit> r = s.write_fmt(fmt::format_args<"{}">(123456));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::WriteZero);
    EXPECT_EQ(message(r.error()), WRITE_ZERO_TEXT);
    EXPECT_EQ(text(Slice<const u8>(small, 4)), "1234");

    u8 exact[4];
    SliceWriter e{Slice<u8>(exact)};
    const IoSlice parts[] = {IoSlice(bytes("ab")), IoSlice(bytes("cde"))};
    // "ab" fits whole and "cde" in part, so 2 + 2 = 4 bytes are reported.
    EXPECT_EQ(e.write_vectored(Slice<const IoSlice>(parts)).value(), 4u);
    // The buffer is full here, but writing nothing needs no room and must not become WriteZero.
    EXPECT_TRUE(e.write_all(Slice<const u8>()).is_ok());
}

TEST(TrivialStreamsTest, EmptyRepeatSink) {
    Empty e = empty();
    u8 buf[6] = {};
    EXPECT_EQ(e.read(Slice<u8>(buf)).value(), 0u);
    EXPECT_TRUE(e.fill_buf().value().is_empty());
    Vec<u8> v;
    EXPECT_EQ(e.read_to_end(v).value(), 0u);
    // Six bytes are asked of a stream that has none, so an end that is normal for read_to_end is
    // an error here.
    Result<Unit> short_read = e.read_exact(Slice<u8>(buf));
    ASSERT_TRUE(short_read.is_err());
    EXPECT_EQ(short_read.error().kind(), ErrorKind::UnexpectedEof);

    Repeat r = repeat(u8{'z'});
    ASSERT_TRUE(r.read_exact(Slice<u8>(buf)).is_ok());
    EXPECT_EQ(text(Slice<const u8>(buf, 6)), "zzzzzz");
    u8 a[2], b[3];
    IoSliceMut two[] = {IoSliceMut(Slice<u8>(a)), IoSliceMut(Slice<u8>(b))};
    // Both buffers are filled in one call: 2 + 3 = 5.
    EXPECT_EQ(r.read_vectored(Slice<IoSliceMut>(two)).value(), 5u);

    Sink s = sink();
    // The sink reports the full length as written, so the write loops finish after one call.
    EXPECT_EQ(s.write(bytes("abc")).value(), 3u);
    const IoSlice parts[] = {IoSlice(bytes("ab")), IoSlice(bytes("cde"))};
    EXPECT_EQ(s.write_vectored(Slice<const IoSlice>(parts)).value(), 5u);
    EXPECT_TRUE(s.write_fmt(fmt::format_args<"{}">(1)).is_ok());

    EXPECT_EQ(render<"{:?}">(e), "Empty { .. }");
    EXPECT_EQ(render<"{:?}">(r), "Repeat { .. }");
    EXPECT_EQ(render<"{:?}">(s), "Sink { .. }");
    // "Sink { .. }" is 11 characters long, so right alignment in a width of 13 puts two spaces in
    // front.
    EXPECT_EQ(render<"{:>13?}">(s), "  Sink { .. }");
}

TEST(SeekFromTest, Debug) {
    EXPECT_EQ(render<"{:?}">(SeekFrom::Start(0)), "Start(0)");
    // The largest u64 would print as -1 if the offset were handled as a signed number.
    EXPECT_EQ(render<"{:?}">(SeekFrom::Start(std::numeric_limits<u64>::max())), "Start(18446744073709551615)");
    EXPECT_EQ(render<"{:?}">(SeekFrom::End(-2)), "End(-2)");
    EXPECT_EQ(render<"{:?}">(SeekFrom::Current(5)), "Current(5)");
    // The alternate form puts the value on its own line, indented by four spaces and followed by a
    // comma.
    EXPECT_EQ(render<"{:#?}">(SeekFrom::Current(5)), "Current(\n    5,\n)");
}

}  // namespace
}  // namespace quon::io
