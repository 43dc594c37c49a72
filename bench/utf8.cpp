// UTF-8 validation throughput on generated corpora (pure ASCII, European
// text with accented letters, CJK text, emoji-heavy text) and the cost of a
// call on short inputs, beside a plain byte-by-byte validator, utfcpp and
// simdjson's SIMD validator.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <utf8cpp/utf8.h>

#include <random>
#include <string>
#include <vector>

#include "base/str/validation.hpp"

namespace {

// Appends the one to four bytes of a code point. It checks neither for surrogates nor for values
// above U+10FFFF, so callers must stay within valid ranges; the ones here draw from U+4E00 to
// U+9FFF and from U+1F300 to U+1F9FF.
void append_utf8(std::string& out, char32_t c) {
    const uint32_t v = static_cast<uint32_t>(c);
    if (v < 0x80) {
        out += static_cast<char>(v);
    } else if (v < 0x800) {
        // For é, U+00E9: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        // For U+3002 the three groups are 3, 0 and 2, giving E3 80 82.
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        // For U+1F600 the four groups are 0, 0x1F, 0x18 and 0, giving F0 9F 98 80.
        out += static_cast<char>(0xF0 | (v >> 18));
        out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    }
}

// A lower bound: the generators stop after the piece that reaches it, so a corpus can be a few
// bytes longer.
constexpr size_t kCorpusBytes = 64 * 1024;

// Words of English text, joined by spaces and punctuation.
std::string ascii_corpus() {
    static const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "while",
                                        "runtime", "library", "formats", "values", "into", "text", "and", "back"};
    // A fixed seed gives the same text on every run, since the standard defines the output of
    // `mt19937`. Taking remainders keeps that property; the standard's distributions may differ
    // between libraries.
    std::mt19937 rng(1);
    std::string out;
    while (out.size() < kCorpusBytes) {
        out += words[rng() % std::size(words)];
        out += rng() % 9 == 0 ? ". " : " ";
    }
    return out;
}

// French, German, Polish and Spanish words: mostly ASCII with an accented
// letter every few words.
std::string european_corpus() {
    static const char* const words[] = {"été",  "Größe", "naïve", "château", "żółć",   "mañana", "fiancée", "Ångström",
                                        "und",  "les",   "de",    "pour",    "über",   "straße", "przy",    "año",
                                        "café", "noch",  "être",  "część",   "señora", "déjà",   "Zürich",  "avec"};
    std::mt19937 rng(2);
    std::string out;
    while (out.size() < kCorpusBytes) {
        out += words[rng() % std::size(words)];
        out += rng() % 11 == 0 ? ", " : " ";
    }
    return out;
}

// Han characters with the odd ideographic punctuation and ASCII digit.
std::string cjk_corpus() {
    std::mt19937 rng(3);
    std::string out;
    while (out.size() < kCorpusBytes) {
        // Of the 40 values, 37 give a Han character. Both punctuation marks also take three bytes,
        // so only the digit, one draw in 40, breaks the run of three-byte sequences.
        const uint32_t r = rng() % 40;
        if (r == 0)
            append_utf8(out, U'\u3002');
        else if (r == 1)
            append_utf8(out, U'\uFF0C');
        else if (r == 2)
            out += static_cast<char>('0' + rng() % 10);
        else
            append_utf8(out, static_cast<char32_t>(0x4E00 + rng() % 0x5200));
    }
    return out;
}

// Emoji separated by spaces, with short ASCII words in between.
std::string emoji_corpus() {
    std::mt19937 rng(4);
    std::string out;
    while (out.size() < kCorpusBytes) {
        // Four of the six values give a four-byte character, so emoji often stand next to each
        // other. Some of the code points may be unassigned, which does not matter to a validator.
        const uint32_t r = rng() % 6;
        if (r == 0)
            out += "ok ";
        else if (r == 1)
            out += ' ';
        else
            append_utf8(out, static_cast<char32_t>(0x1F300 + rng() % 0x700));
    }
    return out;
}

// A straightforward validator: one byte at a time against the table of
// well-formed sequences.
bool naive_validate(const unsigned char* p, size_t n) {
    // At the top of the loop `i` stands at the start of a sequence, and everything before it has
    // been accepted.
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        // Bounds for the second byte only. Some lead bytes narrow them; later bytes may take the
        // full range 80 to BF.
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            // E0 9F BF would be U+07FF, which fits in two bytes, so the second byte must be at
            // least A0.
            if (b == 0xE0) lo = 0xA0;
            // ED A0 80 would be U+D800, the first surrogate.
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            // F0 8F BF BF would be U+FFFF, which fits in three bytes.
            if (b == 0xF0) lo = 0x90;
            // F4 90 80 80 would be U+110000, one past the last code point.
            if (b == 0xF4) hi = 0x8F;
        } else {
            // A continuation byte with no lead, C0, C1, or F5 and above.
            return false;
        }
        // Must come before the reads below, which would otherwise run past the end on a cut
        // sequence. `i < n` holds here, so the subtraction cannot wrap.
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// The order fixes the numbers used with `CORPUS_BENCHMARKS`, and `short_texts` relies on 1 being
// the European text.
const std::string& corpus(int which) {
    static const std::string corpora[] = {ascii_corpus(), european_corpus(), cjk_corpus(), emoji_corpus()};
    return corpora[which];
}

template <class Validate>
void run_corpus(benchmark::State& state, int which, Validate validate) {
    const std::string& text = corpus(which);
    for (auto _ : state) {
        bool ok = validate(text.data(), text.size());
        benchmark::DoNotOptimize(ok);
        // The corpora are well-formed, so a refusal means the validator is wrong and the case is
        // reported as an error.
        if (!ok) state.SkipWithError("corpus rejected");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

bool quon_validate(const char* p, size_t n) {
    // Only success or failure is kept, to match the yes-or-no answer of the other validators.
    return quon::text::run_utf8_validation(reinterpret_cast<const quon::u8*>(p), n).is_ok();
}
bool naive_validate_chars(const char* p, size_t n) {
    return naive_validate(reinterpret_cast<const unsigned char*>(p), n);
}
bool utfcpp_validate(const char* p, size_t n) { return utf8::is_valid(p, p + n); }
bool simdjson_validate(const char* p, size_t n) { return simdjson::validate_utf8(p, n); }

// Defines four functions for one corpus and registers them; `name` is pasted into the function
// names and turned into text for the report, as in `cjk/naive`.
#define CORPUS_BENCHMARKS(name, which)                                                            \
    void name##_quon(benchmark::State& s) { run_corpus(s, which, quon_validate); }               \
    void name##_naive(benchmark::State& s) { run_corpus(s, which, naive_validate_chars); }       \
    void name##_utfcpp(benchmark::State& s) { run_corpus(s, which, utfcpp_validate); }           \
    void name##_simdjson(benchmark::State& s) { run_corpus(s, which, simdjson_validate); }       \
    BENCHMARK(name##_quon)->Name(#name "/quon");                                                 \
    BENCHMARK(name##_naive)->Name(#name "/naive");                                               \
    BENCHMARK(name##_utfcpp)->Name(#name "/utfcpp");                                             \
    BENCHMARK(name##_simdjson)->Name(#name "/simdjson");

CORPUS_BENCHMARKS(ascii, 0)
CORPUS_BENCHMARKS(european, 1)
CORPUS_BENCHMARKS(cjk, 2)
CORPUS_BENCHMARKS(emoji, 3)

// Short inputs: many different texts of one length, taken in turn, so that
// each call sees a fresh pointer and contents.
const std::vector<std::string>& short_texts(size_t len) {
    // Indexed by length, so lengths 0 to 16 are allowed. A set is filled at its first request,
    // which `run_short` makes before its timed loop.
    static std::vector<std::string> sets[17];
    std::vector<std::string>& set = sets[len];
    if (set.empty()) {
        const std::string& source = corpus(1);
        size_t pos = 0;
        while (set.size() < 1024) {
            // Start on a character boundary and take whole characters up to `len` bytes.
            while ((static_cast<unsigned char>(source[pos]) & 0xC0) == 0x80) ++pos;
            // The cut may split the last letter. Letters in this corpus take at most two bytes, so
            // a lone lead byte remains and one replacement mends it: with `len` 4, "café" becomes
            // "cafx". The length stays exactly `len`.
            std::string t = source.substr(pos, len);
            while (!t.empty() && !naive_validate(reinterpret_cast<const unsigned char*>(t.data()), t.size()))
                t.back() = 'x';
            set.push_back(t);
            // Keeping 64 bytes clear of the end means `substr` can always deliver `len` bytes. In
            // 1024 steps of 37, plus the skipped bytes, the position stays below 39,000, so the
            // texts start at different places.
            pos = (pos + 37) % (source.size() - 64);
        }
    }
    return set;
}

template <class Validate>
void run_short(benchmark::State& state, size_t len, Validate validate) {
    const std::vector<std::string>& texts = short_texts(len);
    size_t i = 0;
    for (auto _ : state) {
        // The mask works as a remainder because the set has 1024 texts, a power of two, and costs
        // less than a division inside so short a loop.
        const std::string& t = texts[i++ & 1023];
        bool ok = validate(t.data(), t.size());
        benchmark::DoNotOptimize(ok);
    }
}

// short_<len>/<implementation> for each length.
const bool short_registered = [] {
    struct Impl {
        const char* name;
        // The four validators share this signature and are called through a pointer, so they carry
        // the same call overhead.
        bool (*validate)(const char*, size_t);
    };
    static const Impl impls[] = {{"quon", quon_validate},
                                 {"naive", naive_validate_chars},
                                 {"utfcpp", utfcpp_validate},
                                 {"simdjson", simdjson_validate}};
    // A length above 16 would index past the end of `sets` in `short_texts`.
    for (size_t len : {1, 4, 8, 16})
        for (const Impl& impl : impls)
            benchmark::RegisterBenchmark(("short_" + std::to_string(len) + "/" + impl.name).c_str(),
                                         [len, v = impl.validate](benchmark::State& s) { run_short(s, len, v); });
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
