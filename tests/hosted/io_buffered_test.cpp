// Buffered readers and writers, driven by scripted inner streams that record
// every call: BufWriter's thresholds, flush loop and `panicked` flag, the
// line rules of LineWriter with every partial-write branch, and BufReader's
// bypass, refill and initialisation. One test per direction runs over a pipe
// through the fault seam.
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/io/buffered/mod.hpp"
#include "hosted/io/mod.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/fd.hpp"
#include "support/string_sink.hpp"

namespace quon::io {
namespace {

using test::render;

Slice<const u8> bytes(const std::string& s) { return Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }
Slice<u8> bytes_mut(std::string& s) { return Slice<u8>(reinterpret_cast<u8*>(s.data()), s.size()); }
std::string text(Slice<const u8> s) {
    return s.is_empty() ? std::string() : std::string(reinterpret_cast<const char*>(s.data()), s.len());
}

// A regular expression matching `s` literally (POSIX extended syntax).
std::string literally(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) out += '\\';
        out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Scripted inner writer

// What one inner write call does; after the script runs out every call
// takes up to `per_call` bytes.
struct WStep {
    enum Kind { Accept, Intr, Fail, Throw } kind;
    usize n = 0;  // Accept: the most taken (0 makes the call return 0)
    ErrorKind error = ErrorKind::Other;
};
WStep accept(usize n) { return {WStep::Accept, n}; }
WStep zero() { return accept(0); }
WStep intr() { return {WStep::Intr}; }
WStep fail(ErrorKind k) { return {WStep::Fail, 0, k}; }
WStep throws() { return {WStep::Throw}; }

constexpr usize ALL = std::numeric_limits<usize>::max();

// Records every call into `log`, which outlives the writer (the writer is
// moved into the buffered writer and dies with it):
//   write             the bytes offered, e.g. "abc"
//   write_vectored    the buffers offered, e.g. "[ab|cd]"
//   write_all         "all:" and the bytes, followed by the writes it makes
//   flush             "flush"
// A writer that is not vectored keeps the default `write_vectored`, so its
// vectored calls show up as the `write` of the first non-empty buffer.
class ScriptedWriter final : public Write {
public:
    ScriptedWriter(std::vector<std::string>* log, std::vector<WStep> steps, usize per_call, bool vectored)
        : log_(log), steps_(std::move(steps)), per_call_(per_call), vectored_(vectored) {}

    Result<usize> write(Slice<const u8> b) override {
        log_->push_back(text(b));
        return take(b.len());
    }
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override {
        if (!vectored_) return default_write_vectored(*this, bufs);
        std::string call = "[";
        usize total = 0;
        for (const IoSlice& b : bufs) {
            if (call.size() > 1) call += "|";
            call += text(b.as_slice());
            total += b.len();
        }
        log_->push_back(call + "]");
        return take(total);
    }
    bool is_write_vectored() const override { return vectored_; }
    Result<Unit> flush() override {
        log_->push_back("flush");
        return Ok();
    }
    Result<Unit> write_all(Slice<const u8> b) override {
        log_->push_back("all:" + text(b));
        return default_write_all(*this, b);
    }

private:
    Result<usize> take(usize offered) {
        usize limit = per_call_;
        if (next_ < steps_.size()) {
            const WStep s = steps_[next_++];
            if (s.kind == WStep::Intr) return Err(Error::new_(ErrorKind::Interrupted, "scripted"));
            if (s.kind == WStep::Fail) return Err(Error::new_(s.error, "scripted"));
            if (s.kind == WStep::Throw) throw std::runtime_error("inner writer failed");
            limit = s.n;
        }
        return Ok(offered < limit ? offered : limit);
    }

    std::vector<std::string>* log_;
    std::vector<WStep> steps_;
    usize next_ = 0;
    usize per_call_;
    bool vectored_;
};

// One operation on the buffered writer under test.
struct Op {
    enum Kind { Write, WriteAll, WriteVectored, Flush, FlushBuf } kind;
    std::vector<std::string> data = {};
};
Op w(std::string s) { return {Op::Write, {std::move(s)}}; }
Op wa(std::string s) { return {Op::WriteAll, {std::move(s)}}; }
Op wv(std::vector<std::string> bufs) { return {Op::WriteVectored, std::move(bufs)}; }
Op fl() { return {Op::Flush}; }
Op fb() { return {Op::FlushBuf}; }

std::string outcome(const Result<usize>& r) {
    if (r.is_ok()) return std::to_string(r.value());
    return "err " + render<"{:?} {}">(r.error().kind(), r.error());
}
std::string outcome(const Result<Unit>& r) {
    if (r.is_ok()) return "ok";
    return "err " + render<"{:?} {}">(r.error().kind(), r.error());
}

// Runs `op` on a `BufWriter` or `LineWriter`; a C++ exception from the inner
// writer gives "throw".
template <class Writer>
std::string apply(Writer& writer, const Op& op) {
    try {
        switch (op.kind) {
            case Op::Write: return outcome(writer.write(bytes(op.data[0])));
            case Op::WriteAll: return outcome(writer.write_all(bytes(op.data[0])));
            case Op::WriteVectored: {
                std::vector<IoSlice> bufs;
                for (const std::string& s : op.data) bufs.emplace_back(bytes(s));
                return outcome(writer.write_vectored(Slice<const IoSlice>(bufs.data(), bufs.size())));
            }
            case Op::Flush: return outcome(writer.flush());
            case Op::FlushBuf:
                if constexpr (requires { writer.flush_buf(); }) {
                    return outcome(writer.flush_buf());
                } else {
                    ADD_FAILURE() << "flush_buf is a BufWriter operation";
                    return "";
                }
        }
    } catch (const std::runtime_error&) {
        return "throw";
    }
    return "";
}

enum class Target { Buf, Line };

// A row: the writer, its inner writer's script, the operations with their
// results, the buffer afterwards, and every inner call in order. "~" in the
// calls marks the destruction of the writer: what follows it is the final
// flush.
struct Row {
    const char* name;
    Target target;
    usize capacity;
    std::vector<WStep> steps;
    std::vector<Op> ops;
    std::vector<std::string> results;
    std::string buffered;
    std::vector<std::string> calls;
    usize per_call = ALL;
    bool vectored = true;
};

template <class Writer>
void run_row(const Row& row, Writer& writer, std::vector<std::string>& log) {
    std::vector<std::string> results;
    for (const Op& op : row.ops) results.push_back(apply(writer, op));
    EXPECT_EQ(results, row.results);
    EXPECT_EQ(text(writer.buffer()), row.buffered);
    EXPECT_LE(writer.buffer().len(), writer.capacity());
    log.push_back("~");
}

void run(const Row& row) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> log;
    ScriptedWriter inner(&log, row.steps, row.per_call, row.vectored);
    if (row.target == Target::Buf) {
        std::optional<BufWriter<ScriptedWriter>> writer;
        writer.emplace(BufWriter<ScriptedWriter>::with_capacity(row.capacity, std::move(inner)));
        run_row(row, *writer, log);
        writer.reset();
    } else {
        std::optional<LineWriter<ScriptedWriter>> writer;
        writer.emplace(LineWriter<ScriptedWriter>::with_capacity(row.capacity, std::move(inner)));
        run_row(row, *writer, log);
        writer.reset();
    }
    EXPECT_EQ(log, row.calls);
}

const std::string FLUSH_ZERO = "err WriteZero failed to write the buffered data";
const std::string PIPE = "err BrokenPipe scripted";
const std::string INTR = "err Interrupted scripted";
constexpr Target B = Target::Buf;
constexpr Target L = Target::Line;

TEST(BufWriterTest, ScriptedInnerWriters) {
    const Row rows[] = {
        // Thresholds (capacity 8).
        {"small writes wait for the destructor", B, 8, {}, {w("ab"), wa("cd")}, {"2", "ok"}, "abcd", {"~", "abcd"}},
        {"exactly the capacity goes straight through", B, 8, {}, {w("12345678")}, {"8"}, "", {"12345678", "~"}},
        {"filling to the brim does not flush", B, 8, {}, {w("abc"), w("defgh")}, {"3", "5"}, "abcdefgh",
         {"~", "abcdefgh"}},
        {"one byte over writes the buffer out first", B, 8, {}, {w("abc"), w("defgh"), w("i")}, {"3", "5", "1"}, "i",
         {"abcdefgh", "~", "i"}},
        {"buffered bytes first, then a large write directly", B, 8, {}, {w("abc"), w("123456789")}, {"3", "9"}, "",
         {"abc", "123456789", "~"}},
        {"capacity 0 buffers nothing", B, 0, {}, {w("ab"), wa("cd"), w("")}, {"2", "ok", "0"}, "",
         {"ab", "all:cd", "cd", "", "~"}},
        // The flush loop.
        {"accept n per call: flush_buf loops", B, 8, {}, {w("abcdefg"), fb()}, {"7", "ok"}, "",
         {"abcdefg", "defg", "g", "~"}, 3},
        {"a direct write is one call and may be short", B, 8, {}, {w("123456789")}, {"3"}, "", {"123456789", "~"}, 3},
        {"0 while flushing: WriteZero, the unwritten bytes stay", B, 8, {accept(2), zero()}, {w("abcde"), fl()},
         {"5", FLUSH_ZERO}, "cde", {"abcde", "cde", "~", "cde"}},
        {"EINTR while flushing is retried", B, 8, {intr(), accept(1)}, {w("abc"), fb()}, {"3", "ok"}, "",
         {"abc", "abc", "bc", "~"}},
        {"an error while flushing is returned, the rest stays", B, 8, {accept(1), fail(ErrorKind::BrokenPipe)},
         {w("abc"), fb()}, {"3", PIPE}, "bc", {"abc", "bc", "~", "bc"}},
        {"a failed flush before a write takes none of it", B, 8, {fail(ErrorKind::BrokenPipe)}, {w("abcde"), w("wxyz")},
         {"5", PIPE}, "abcde", {"abcde", "~", "abcde"}},
        {"EINTR from a direct write is returned", B, 8, {intr()}, {w("123456789")}, {INTR}, "", {"123456789", "~"}},
        {"a large write_all goes to the inner write_all, which retries", B, 8, {intr(), accept(4)}, {wa("123456789")},
         {"ok"}, "", {"all:123456789", "123456789", "123456789", "56789", "~"}},
        {"flush writes out the buffer, then flushes the inner writer", B, 8, {}, {w("abc"), fl()}, {"3", "ok"}, "",
         {"abc", "flush", "~"}},
        // Vectored writes.
        {"a small vectored total is buffered in order", B, 8, {}, {wv({"ab", "", "cd"})}, {"4"}, "abcd",
         {"~", "abcd"}},
        {"a large vectored total is one vectored call", B, 8, {}, {w("ab"), wv({"123", "4567", "8"})}, {"2", "8"}, "",
         {"ab", "[123|4567|8]", "~"}},
        {"over a writer that is not vectored: its own vectored form", B, 8, {}, {wv({"", "1234", "5678"})}, {"4"}, "",
         {"1234", "~"}, ALL, false},
        // The destructor and the panicked flag.
        {"the destructor ignores an error", B, 8, {fail(ErrorKind::BrokenPipe)}, {w("abc")}, {"3"}, "abc",
         {"~", "abc"}},
        {"a throw while flushing: the written part is gone and nothing is written twice", B, 8, {accept(1), throws()},
         {w("abc"), fb()}, {"3", "throw"}, "bc", {"abc", "bc", "~"}},
        {"a throw in a direct write: the destructor writes nothing", B, 8, {throws()}, {w("123456789"), w("x")},
         {"throw", "1"}, "x", {"123456789", "~"}},
        {"a later completed inner call clears the flag", B, 8, {throws()}, {w("123456789"), w("x"), fb(), w("y")},
         {"throw", "1", "ok", "1"}, "y", {"123456789", "x", "~", "y"}},
    };
    for (const Row& row : rows) run(row);
}

TEST(LineWriterTest, ScriptedInnerWriters) {
    const Row rows[] = {
        // Whole acceptance.
        {"write_all of a newline joins the buffered text into one call", L, 1024, {}, {w("abc"), wa("\n")},
         {"3", "ok"}, "", {"abc\n", "~"}},
        {"write of a newline after buffered text makes two calls", L, 1024, {}, {w("abc"), w("\n")}, {"3", "1"}, "",
         {"abc", "\n", "~"}},
        {"a\\nb: the line is written, b buffered", L, 1024, {}, {w("a\nb")}, {"3"}, "b", {"a\n", "~", "b"}},
        {"all lines written: as much of the tail as fits", L, 4, {}, {w("a\nbcdefg")}, {"6"}, "bcde",
         {"a\n", "~", "bcde"}},
        {"up to the last newline written, the rest buffered", L, 1024, {}, {wa("one\ntwo\nthr")}, {"ok"}, "thr",
         {"all:one\ntwo\n", "one\ntwo\n", "~", "thr"}},
        {"write_all merges the lines into what is buffered", L, 1024, {}, {w("abc"), wa("d\ne\nf")}, {"3", "ok"}, "f",
         {"abcd\ne\n", "~", "f"}},
        {"write_all of lines longer than the buffer", L, 4, {}, {w("ab"), wa("cdefg\nh")}, {"2", "ok"}, "h",
         {"ab", "all:cdefg\n", "cdefg\n", "~", "h"}},
        {"flush", L, 1024, {}, {w("abc"), fl()}, {"3", "ok"}, "", {"abc", "flush", "~"}},
        {"capacity 0 buffers nothing", L, 0, {}, {w("ab"), w("c\nd"), wa("e\nf")}, {"2", "2", "ok"}, "",
         {"ab", "c\n", "all:e\n", "e\n", "all:f", "f", "~"}},
        // Partial writes of the lines.
        {"one byte taken: the rest of the lines buffered, not the last line", L, 1024, {accept(1)}, {w("ab\ncd")},
         {"3"}, "b\n", {"ab\n", "~", "b\n"}},
        {"a buffered completed line is written before new text", L, 1024, {accept(1)}, {w("aline\n"), w("x")},
         {"6", "1"}, "x", {"aline\n", "line\n", "~", "x"}},
        {"lines beyond the capacity: a capacity's worth of the first", L, 4, {accept(1)}, {w("abcdefgh\nij")}, {"5"},
         "bcde", {"abcdefgh\n", "~", "bcde"}},
        {"lines beyond the capacity: the whole lines that fit", L, 4, {accept(1)}, {w("ab\ncdefgh\nij")}, {"3"}, "b\n",
         {"ab\ncdefgh\n", "~", "b\n"}},
        {"0 for the lines: nothing buffered", L, 1024, {zero()}, {w("x\ny")}, {"0"}, "", {"x\n", "~"}},
        {"an error on the lines: nothing new buffered, the old buffer already out", L, 1024,
         {accept(ALL), fail(ErrorKind::BrokenPipe)}, {w("pre"), w("x\ny")}, {"3", PIPE}, "", {"pre", "x\n", "~"}},
        {"EINTR on the lines is returned, not retried", L, 1024, {intr()}, {w("x\ny")}, {INTR}, "", {"x\n", "~"}},
        {"the buffer cannot be written out: the lines are not tried", L, 1024,
         {accept(1), fail(ErrorKind::BrokenPipe)}, {w("aline\n"), w("b\n")}, {"6", PIPE}, "line\n",
         {"aline\n", "line\n", "~", "line\n"}},
        {"write_all without a newline writes out a completed line first", L, 1024, {accept(1)},
         {w("aline\n"), wa("xy")}, {"6", "ok"}, "xy", {"aline\n", "line\n", "~", "xy"}},
        {"write_all: the inner write_all completes the lines", L, 1024, {}, {wa("abc\nd")}, {"ok"}, "d",
         {"all:abc\n", "abc\n", "c\n", "~", "d"}, 2},
        // Vectored writes over a vectored inner writer.
        {"buffers up to the last newline in one call, the later ones buffered", L, 1024, {},
         {wv({"ab", "c\nd", "ef"})}, {"7"}, "ef", {"[ab|c\nd]", "~", "ef"}},
        {"a short count on the lines: nothing buffered", L, 1024, {accept(3)}, {wv({"ab", "c\nd", "ef"})}, {"3"}, "",
         {"[ab|c\nd]", "~"}},
        {"0 on the lines", L, 1024, {zero()}, {wv({"a\n"})}, {"0"}, "", {"[a\n]", "~"}},
        {"later buffers fill the spare room, stopping at the first that gets none", L, 4, {},
         {wv({"a\n", "", "bcd", "efg", "h"})}, {"6"}, "bcde", {"[a\n]", "~", "bcde"}},
        {"no newline: buffered, after a completed line is written", L, 1024, {accept(1)},
         {w("aline\n"), wv({"x", "y"})}, {"6", "2"}, "xy", {"aline\n", "line\n", "~", "xy"}},
        // A vectored write over an inner writer that is not vectored.
        {"not vectored: the first non-empty buffer by the line rules", L, 1024, {}, {wv({"", "a\nb", "c\n"})}, {"3"},
         "b", {"a\n", "~", "b"}, ALL, false},
        {"not vectored, all buffers empty: nothing written", L, 1024, {}, {w("abc"), wv({"", ""})}, {"3", "0"}, "abc",
         {"~", "abc"}, ALL, false},
        // Exceptions.
        {"a throw on the lines: later text still reaches the inner writer", L, 1024, {throws()}, {w("x\ny"), w("z")},
         {"throw", "1"}, "z", {"x\n", "~", "z"}},
        {"a throw writing out a completed line: the destructor writes nothing", L, 1024, {accept(1), throws()},
         {w("aline\n"), w("x")}, {"6", "throw"}, "line\n", {"aline\n", "line\n", "~"}},
    };
    for (const Row& row : rows) run(row);
}

TEST(LineWriterTest, DefaultCapacitiesAndDebug) {
    std::vector<std::string> log;
    LineWriter<ScriptedWriter> line(ScriptedWriter(&log, {}, ALL, true));
    BufWriter<ScriptedWriter> buf(ScriptedWriter(&log, {}, ALL, true));
    BufReader<Empty> reader(empty());
    EXPECT_EQ(line.capacity(), 1024u);
    EXPECT_EQ(buf.capacity(), 8192u);
    EXPECT_EQ(reader.capacity(), 8192u);
    EXPECT_EQ(render<"{:?}">(line), "LineWriter { .. }");
    EXPECT_EQ(render<"{:?}">(buf), "BufWriter { .. }");
    EXPECT_EQ(render<"{:>17?}">(reader), " BufReader { .. }");
    EXPECT_TRUE(line.is_write_vectored());
}

TEST(LineWriterTest, ReplacingAWriterWritesOutTheOldBuffer) {
    std::vector<std::string> old_log, new_log;
    LineWriter<ScriptedWriter> line(ScriptedWriter(&old_log, {}, ALL, true));
    ASSERT_EQ(outcome(line.write(bytes("tail"))), "4");
    line = LineWriter<ScriptedWriter>::with_capacity(0, ScriptedWriter(&new_log, {}, ALL, true));
    EXPECT_EQ(old_log, std::vector<std::string>{"tail"});
    ASSERT_EQ(outcome(line.write(bytes("x"))), "1");
    EXPECT_EQ(new_log, std::vector<std::string>{"x"});
    EXPECT_EQ(line.capacity(), 0u);
}

TEST(LineWriterTest, FormattedWritesKeepTheUnfinishedLine) {
    std::vector<std::string> log;
    {
        LineWriter<ScriptedWriter> line(ScriptedWriter(&log, {}, ALL, true));
        ASSERT_TRUE(line.write_fmt(fmt::format_args<"{} and {}\nmore {}">(1, str("two"), 3)).is_ok());
        EXPECT_EQ(text(line.buffer()), "more 3");
        // Each piece is one write_all: the piece holding the newline carries
        // the buffered start of the line with it.
        EXPECT_EQ(log, (std::vector<std::string>{"1 and two\n"}));
    }
    EXPECT_EQ(log.back(), "more 3");
}

TEST(BufWriterDeathTest, AWriterWithoutItsInnerWriterPanics) {
    std::vector<std::string> log;
    EXPECT_DEATH(
        {
            auto a = BufWriter<ScriptedWriter>::with_capacity(8, ScriptedWriter(&log, {}, ALL, true));
            BufWriter<ScriptedWriter> b(std::move(a));
            (void)a.flush_buf();
        },
        literally("panicked at 'called `Option::unwrap()` on a `None` value'"));
}

TEST(BufWriterTest, AMovedFromWriterWritesNothingWhenItDies) {
    std::vector<std::string> log;
    {
        auto a = BufWriter<ScriptedWriter>::with_capacity(8, ScriptedWriter(&log, {}, ALL, true));
        ASSERT_EQ(outcome(a.write(bytes("abc"))), "3");
        BufWriter<ScriptedWriter> b(std::move(a));
        EXPECT_EQ(text(b.buffer()), "abc");
    }
    EXPECT_EQ(log, std::vector<std::string>{"abc"});
}

// ---------------------------------------------------------------------------
// Scripted inner reader

struct RStep {
    enum Kind { Data, Fail, Overrun } kind;
    std::string data = {};
    ErrorKind error = ErrorKind::Other;
};
RStep chunk(std::string s) { return {RStep::Data, std::move(s)}; }
RStep rfail(ErrorKind k) { return {RStep::Fail, {}, k}; }

// A reader that plays its steps (a read takes what fits of the current data
// step), then is at the end. Records each call: the buffer it was given,
// whether that buffer was all zero bytes, and for vectored reads the number
// of buffers. Its steps are a vector so that moving it allocates nothing.
class ScriptedReader final : public Read {
public:
    struct Call {
        const u8* buf;
        usize len;
        bool zeroed;
        usize vectored;  // buffers of a vectored read, 0 for `read`
    };

    ScriptedReader(std::vector<RStep> steps, Initializer init = Initializer::zeroing(), bool vectored = false)
        : steps_(std::move(steps)), init_(init), vectored_(vectored) {}

    Result<usize> read(Slice<u8> buf) override {
        bool zeroed = true;
        for (u8 b : buf) zeroed = zeroed && b == 0;
        calls.push_back({buf.data(), buf.len(), zeroed, 0});
        return take(buf);
    }
    Result<usize> read_vectored(Slice<IoSliceMut> bufs) override {
        if (!vectored_) return default_read_vectored(*this, bufs);
        usize total = 0;
        for (const IoSliceMut& b : bufs) total += b.len();
        calls.push_back({bufs.is_empty() ? nullptr : bufs.data()[0].data(), total, false, bufs.len()});
        usize n = 0;
        for (const IoSliceMut& b : bufs) {
            Result<usize> r = take(b.as_mut_slice());
            if (r.is_err()) return r;
            n += r.value();
            if (r.value() < b.len()) break;
        }
        return Ok(n);
    }
    bool is_read_vectored() const override { return vectored_; }
    Initializer initializer() const override { return init_; }

    std::vector<Call> calls;

private:
    Result<usize> take(Slice<u8> buf) {
        if (next_ == steps_.size()) return Ok(usize{0});
        RStep& s = steps_[next_];
        if (s.kind == RStep::Fail) {
            ++next_;
            return Err(Error::new_(s.error, "scripted"));
        }
        if (s.kind == RStep::Overrun) return Ok(buf.len() + 1);
        const usize n = std::min(buf.len(), s.data.size());
        if (n != 0) std::memcpy(buf.data(), s.data.data(), n);
        s.data.erase(0, n);
        if (s.data.empty()) ++next_;
        return Ok(n);
    }

    std::vector<RStep> steps_;
    usize next_ = 0;
    Initializer init_;
    bool vectored_;
};

using Reader = BufReader<ScriptedReader>;

TEST(BufReaderTest, LargeReadsBypassAnEmptyBuffer) {
    Reader r(ScriptedReader({chunk(std::string(12000, 'a')), chunk("tail")}));
    // Empty and asked for at least the capacity: straight into the caller's buffer.
    std::string dest(10000, '.');
    ASSERT_EQ(outcome(r.read(bytes_mut(dest))), "10000");
    ASSERT_EQ(r.get_ref().calls.size(), 1u);
    EXPECT_EQ(r.get_ref().calls[0].buf, reinterpret_cast<const u8*>(dest.data()));
    EXPECT_EQ(r.get_ref().calls[0].len, 10000u);
    // A small read fills the buffer.
    std::string small(10, '.');
    ASSERT_EQ(outcome(r.read(bytes_mut(small))), "10");
    ASSERT_EQ(r.get_ref().calls.size(), 2u);
    EXPECT_EQ(r.get_ref().calls[1].len, 8192u);
    EXPECT_EQ(r.buffer().len(), 1990u);
    // With bytes buffered even a large read is served from the buffer alone.
    ASSERT_EQ(outcome(r.read(bytes_mut(dest))), "1990");
    EXPECT_EQ(r.get_ref().calls.size(), 2u);
    EXPECT_TRUE(r.buffer().is_empty());
    // Exactly the capacity counts as large.
    std::string exact(8192, '.');
    ASSERT_EQ(outcome(r.read(bytes_mut(exact))), "4");
    EXPECT_EQ(r.get_ref().calls.back().buf, reinterpret_cast<const u8*>(exact.data()));
    EXPECT_EQ(exact.substr(0, 4), "tail");
}

TEST(BufReaderTest, VectoredReadsBypassOrSpreadTheBuffer) {
    auto r = Reader::with_capacity(8, ScriptedReader({chunk("abcdefghij"), chunk("klmnopqrstuvwxyz")},
                                                     Initializer::zeroing(), true));
    std::string a(3, '.'), b(2, '.'), c(10, '.');
    IoSliceMut small[] = {IoSliceMut(bytes_mut(a)), IoSliceMut(), IoSliceMut(bytes_mut(b))};
    // Total 5 < 8: the buffer is filled and spread over the buffers in order.
    ASSERT_EQ(outcome(r.read_vectored(Slice<IoSliceMut>(small))), "5");
    EXPECT_EQ(a + b, "abcde");
    ASSERT_EQ(r.get_ref().calls.size(), 1u);
    EXPECT_EQ(r.get_ref().calls[0].vectored, 0u);  // the refill is a plain read of the buffer
    EXPECT_EQ(r.get_ref().calls[0].len, 8u);
    // Bytes buffered: served from them, stopping when they run out.
    IoSliceMut wide[] = {IoSliceMut(bytes_mut(b)), IoSliceMut(bytes_mut(c))};
    ASSERT_EQ(outcome(r.read_vectored(Slice<IoSliceMut>(wide))), "3");
    EXPECT_EQ(b + c.substr(0, 1), "fgh");
    // Empty again and a total of 12 >= 8: the caller's buffers go to the inner reader.
    ASSERT_EQ(outcome(r.read_vectored(Slice<IoSliceMut>(wide))), "12");
    ASSERT_EQ(r.get_ref().calls.size(), 2u);
    EXPECT_EQ(r.get_ref().calls[1].vectored, 2u);
    EXPECT_EQ(b + c, "ijklmnopqrst");
    EXPECT_TRUE(r.buffer().is_empty());
}

TEST(BufReaderTest, FillBufConsumeAndTheirLimits) {
    auto r = Reader::with_capacity(4, ScriptedReader({chunk("abcdef"), rfail(ErrorKind::Interrupted), chunk("g")}));
    Result<Slice<const u8>> filled = r.fill_buf();
    ASSERT_TRUE(filled.is_ok());
    EXPECT_EQ(text(filled.value()), "abcd");
    // Asking again refills nothing while bytes are buffered.
    ASSERT_TRUE(r.fill_buf().is_ok());
    EXPECT_EQ(r.get_ref().calls.size(), 1u);
    r.consume(1);
    EXPECT_EQ(text(r.buffer()), "bcd");
    // More than buffered: clamped, the buffer is empty.
    r.consume(100);
    EXPECT_TRUE(r.buffer().is_empty());
    ASSERT_TRUE(r.fill_buf().is_ok());
    EXPECT_EQ(text(r.buffer()), "ef");
    r.consume(2);
    // fill_buf does not retry: the interruption reaches the caller.
    Result<Slice<const u8>> interrupted = r.fill_buf();
    ASSERT_TRUE(interrupted.is_err());
    EXPECT_EQ(interrupted.error().kind(), ErrorKind::Interrupted);
    EXPECT_EQ(text(r.fill_buf().value()), "g");
    r.consume(1);
    EXPECT_TRUE(r.fill_buf().value().is_empty());  // end of the stream
}

TEST(BufReaderTest, LinesAndDelimitersAcrossRefills) {
    auto r = Reader::with_capacity(
        4, ScriptedReader({chunk("ab\ncdefg"), rfail(ErrorKind::Interrupted), chunk("h\n;x;"), chunk("last")}));
    String line;
    ASSERT_EQ(outcome(r.read_line(line)), "3");
    EXPECT_EQ(std::string(line.data(), line.len()), "ab\n");
    // A line longer than the buffer, with an interruption inside (retried).
    line = String();
    ASSERT_EQ(outcome(r.read_line(line)), "7");
    EXPECT_EQ(std::string(line.data(), line.len()), "cdefgh\n");
    Vec<u8> until;
    ASSERT_EQ(outcome(r.read_until(u8{';'}, until)), "1");
    EXPECT_EQ(text(until.as_slice()), ";");
    ASSERT_EQ(outcome(r.read_until(u8{';'}, until)), "2");
    EXPECT_EQ(text(until.as_slice()), ";x;");
    line = String();
    ASSERT_EQ(outcome(r.read_line(line)), "4");
    EXPECT_EQ(std::string(line.data(), line.len()), "last");
    ASSERT_EQ(outcome(r.read_line(line)), "0");
    // Every refill offered the whole buffer.
    for (const ScriptedReader::Call& c : r.get_ref().calls) EXPECT_EQ(c.len, 4u);
}

TEST(BufReaderTest, ReadLineKeepsTheStringOnInvalidUtf8) {
    auto r = Reader::with_capacity(4, ScriptedReader({chunk("ok\xC3\n"), chunk("fine\n")}));
    String line = String::from("pre");
    Result<usize> bad = r.read_line(line);
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(std::string(line.data(), line.len()), "pre");
    ASSERT_EQ(outcome(r.read_line(line)), "5");
    EXPECT_EQ(std::string(line.data(), line.len()), "prefine\n");
}

TEST(BufReaderTest, TheBufferIsZeroedOnlyWhenTheInnerReaderAsks) {
    // Memory from malloc is made visibly dirty: glibc fills every block it
    // hands out with the complement of the perturb byte (for blocks beyond
    // its per-thread cache, such as these 8192 bytes), and AddressSanitizer
    // fills new blocks with 0xBE by itself (and refuses the setting).
    // calloc'ed memory stays zero.
    (void)::mallopt(M_PERTURB, 0x55);
    struct RestorePerturb {
        ~RestorePerturb() { ::mallopt(M_PERTURB, 0); }
    } restore;
    for (Initializer init : {Initializer::zeroing(), Initializer::nop()}) {
        SCOPED_TRACE(init.should_initialize() ? "zeroing" : "nop");
        Reader r(ScriptedReader({chunk("x")}, init));
        EXPECT_TRUE(r.initializer() == init) << "a buffered reader passes its inner reader's initializer on";
        ASSERT_TRUE(r.fill_buf().is_ok());
        const ScriptedReader::Call& first = r.get_ref().calls.at(0);
        EXPECT_EQ(first.len, 8192u);
        EXPECT_EQ(first.zeroed, init.should_initialize());
    }
}

TEST(BufReaderTest, ReadToEndThroughTheBuffer) {
    auto r = Reader::with_capacity(4, ScriptedReader({chunk("abcdefghij")}, Initializer::nop()));
    std::string first(2, '.');
    ASSERT_EQ(outcome(r.read(bytes_mut(first))), "2");
    Vec<u8> rest;
    ASSERT_EQ(outcome(r.read_to_end(rest)), "8");
    EXPECT_EQ(first + text(rest.as_slice()), "abcdefghij");
    ScriptedReader inner = std::move(r).into_inner();
    EXPECT_GE(inner.calls.size(), 2u);
}

TEST(BufReaderDeathTest, AnInnerReaderClaimingMoreThanTheBufferPanics) {
    EXPECT_DEATH(
        {
            auto r = Reader::with_capacity(4, ScriptedReader({RStep{RStep::Overrun}}));
            (void)r.fill_buf();
        },
        literally("panicked at 'assertion failed: n <= buf.len()'"));
}

// ---------------------------------------------------------------------------
// Over a pipe, through the fault seam

struct Pipe {
    Pipe() {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe() {
        if (read_end != -1) ::close(read_end);
        if (write_end != -1) ::close(write_end);
    }
    std::string drain() {
        ::close(write_end);
        write_end = -1;
        std::string all;
        char buf[256];
        for (ssize_t n; (n = ::read(read_end, buf, sizeof buf)) > 0;) all.append(buf, static_cast<usize>(n));
        return all;
    }
    int read_end, write_end;
};

TEST(BufferedPipeTest, FlushRetriesInterruptsAndShortWritesOnADescriptor) {
    Pipe p;
    {
        // The pipe's write end is closed (by `fd`) before it is drained.
        const sys::unix::FileDesc fd(::dup(p.write_end));
        sys::unix::fault::Scope seam;
        sys::unix::fault::cap(sys::unix::fault::Call::Write, 3);
        sys::unix::fault::fail(sys::unix::fault::Call::Write, EINTR, 2, 1);
        sys::unix::fault::record();
        auto writer = BufWriter<SharedWriter<sys::unix::FileDesc>>::with_capacity(16, SharedWriter(fd));
        ASSERT_TRUE(writer.write_all(bytes("hello, ")).is_ok());
        ASSERT_TRUE(writer.write_all(bytes("world")).is_ok());
        EXPECT_EQ(sys::unix::fault::count_of(sys::unix::fault::Call::Write), 0u);
        ASSERT_TRUE(writer.flush().is_ok());
        // 12 bytes, 3 per call, with two interruptions after the first call.
        EXPECT_EQ(sys::unix::fault::count_of(sys::unix::fault::Call::Write), 6u);
        ASSERT_TRUE(writer.write(bytes("!")).is_ok());
        // The writer's final flush happens before the seam is disarmed.
    }
    EXPECT_EQ(p.drain(), "hello, world!");
}

TEST(BufferedPipeTest, LineReadsRetryAnInterruptedRefill) {
    Pipe p;
    ASSERT_EQ(::write(p.write_end, "one\ntwo", 7), 7);
    ::close(p.write_end);
    p.write_end = -1;
    const sys::unix::FileDesc fd(::dup(p.read_end));
    sys::unix::fault::Scope seam;
    sys::unix::fault::fail(sys::unix::fault::Call::Read, EINTR);
    BufReader<SharedReader<sys::unix::FileDesc>> reader{SharedReader(fd)};
    EXPECT_TRUE(reader.initializer() == Initializer::nop());
    String line;
    ASSERT_EQ(outcome(reader.read_line(line)), "4");
    ASSERT_EQ(outcome(reader.read_line(line)), "3");
    EXPECT_EQ(std::string(line.data(), line.len()), "one\ntwo");
}

}  // namespace
}  // namespace quon::io
