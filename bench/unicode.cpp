// Unicode property lookups, single-character case mapping and whole-string
// case conversion on three corpora (ASCII, Greek, mixed scripts), beside ICU
// (u_isalpha, u_isULowercase, u_isUUppercase, u_isUWhiteSpace, the general
// category mask for numbers, u_hasBinaryProperty for the properties without a
// function of their own, u_tolower, u_toupper, UnicodeString::toLower and
// toUpper) and the C library (iswalpha, iswlower, iswupper, iswspace,
// towlower, towupper in the C.UTF-8 locale).
#include <benchmark/benchmark.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <clocale>
#include <cwctype>
#include <string>
#include <vector>

#include "base/chars/predicates.hpp"
#include "base/str/str.hpp"
#include "base/str/utf8_decode.hpp"
#include "base/unicode/conversions.hpp"
#include "heap/str/case.hpp"

namespace {

const char* const kAscii =
    "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs! "
    "HOW VEXINGLY QUICK DAFT ZEBRAS JUMP; Sphinx of black quartz, judge my vow. 0123456789 ";
// The capitalised words ending in Σ exercise the final-sigma rule: lower-casing ΟΔΥΣΣΕΥΣ as a
// whole string ends it in ς, while a mapping that sees one character at a time gives σ. The second
// sentence adds polytonic letters, which take three bytes in UTF-8.
const char* const kGreek =
    "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. ΟΔΥΣΣΕΥΣ ΚΑΙ ΠΗΝΕΛΟΠΗ ΣΤΗΝ ΙΘΑΚΗ, ΑΡΧΑΙΟΣ ΜΥΘΟΣ. "
    "Γαζέες καὶ μυρτιὲς δὲν θὰ βρῶ πιὰ στὸ χρυσαφὶ ξέφωτο. ΟΛΟΙ ΟΙ ΑΝΘΡΩΠΟΙ ΓΕΝΝΙΟΥΝΤΑΙ ΕΛΕΥΘΕΡΟΙ. ";
// Holds the awkward cases on purpose: ß and the ligature ﬁ grow when upper-cased, İ grows when
// lower-cased, and ǅ is titlecase, so it is neither upper nor lower case. The CJK and Arabic text
// has no case, and the emoji need four bytes in UTF-8 and a surrogate pair in UTF-16.
const char* const kMixed =
    "Größe straße CAFÉ déjà vu; Ελληνικά ΣΟΦΙΑ; Съешь же ещё этих мягких французских булок; "
    "中文字符和标点，日本語のテキスト；한국어 텍스트; العربية; emoji 😀🎉; İstanbul ǅemal ﬁne. ";

// One text in the forms the libraries take, converted up front so that no timed loop pays for
// decoding. `chars` and `wide` have one element per code point; `utf8` and `utf16` are longer
// wherever a character needs several units.
struct Corpus {
    std::string utf8;
    std::vector<char32_t> chars;
    std::wstring wide;
    icu::UnicodeString utf16;
};

// Repeats the sample until the text has at least 4096 bytes. Whole samples are appended, so no
// character is cut at the end and the text overshoots by less than one sample. The sample must not
// be empty, or the size would never grow.
Corpus make_corpus(const char* sample) {
    Corpus c;
    while (c.utf8.size() < 4096) c.utf8 += sample;
    // `next_code_point` moves `p` past the character it decodes, which is what ends the loop
    // below. It is given no end pointer, so the text has to be well-formed UTF-8 up to its last
    // byte.
    const auto* p = reinterpret_cast<const quon::u8*>(c.utf8.data());
    const auto* end = p + c.utf8.size();
    while (p < end) c.chars.push_back(quon::text::detail::next_code_point(p));
    // Relies on a 32-bit `wchar_t`, as on Linux: an emoji such as U+1F600 then fits in one
    // element.
    for (char32_t ch : c.chars) c.wide.push_back(static_cast<wchar_t>(ch));
    c.utf16 = icu::UnicodeString::fromUTF8(c.utf8);
    return c;
}

// The three corpora are built together on the first call and live until the program exits, so
// references and views into them stay valid. Callers fetch theirs before the timed loop, which
// keeps the building out of the figures. `which` is not checked and must be 0, 1 or 2.
const Corpus& corpus(int which) {
    static const Corpus corpora[] = {make_corpus(kAscii), make_corpus(kGreek), make_corpus(kMixed)};
    return corpora[which];
}

// Indexed by the same number as `corpora`, so the two lists must keep the same order and length.
const char* const kCorpusNames[] = {"ascii", "greek", "mixed"};

// A C program starts in the "C" locale, where the wide-character functions know little beyond
// ASCII. A false result means the system has no C.UTF-8 locale, and the current locale then stays
// as it was.
bool set_utf8_locale() { return std::setlocale(LC_ALL, "C.UTF-8") != nullptr; }

// ---------------------------------------------------------------------------
// Property lookups: count the members over the corpus's code points.

template <class Predicate>
void count_members(benchmark::State& state, int which, Predicate predicate) {
    // `Predicate` is the lambda's own type, so the compiler can inline the test into the loop
    // instead of calling it through a function pointer.
    const Corpus& c = corpus(which);
    for (auto _ : state) {
        unsigned n = 0;
        // Adding up the answers makes every one of them count towards `n`, which is then kept, so
        // no lookup can be dropped as unused.
        for (char32_t ch : c.chars) n += predicate(ch) ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
    // Items are code points, not bytes, so the rates of the Greek and ASCII corpora compare per
    // character although their byte lengths differ.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.chars.size()));
}

void alphabetic_quon(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return quon::chars::is_alphabetic(c); });
}
void alphabetic_icu(benchmark::State& s, int which) {
    // `u_isalpha` answers by general category (letters). The Alphabetic property, which ICU tests
    // with `u_isUAlphabetic`, also takes in letter numbers and certain marks.
    count_members(s, which, [](char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; });
}
void alphabetic_libc(benchmark::State& s, int which) {
    // The answer depends on the locale in force, so `set_utf8_locale` has to run before this case
    // does.
    count_members(s, which, [](char32_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; });
}

void lowercase_quon(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return quon::chars::is_lowercase(c); });
}
void lowercase_icu(benchmark::State& s, int which) {
    // Tests the Lowercase property, which is wider than the category Ll that `u_islower` tests:
    // the ordinal sign ª has the property but is not in Ll.
    count_members(s, which, [](char32_t c) { return u_isULowercase(static_cast<UChar32>(c)) != 0; });
}
void lowercase_libc(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return std::iswlower(static_cast<wint_t>(c)) != 0; });
}

void whitespace_quon(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return quon::chars::is_whitespace(c); });
}
void whitespace_icu(benchmark::State& s, int which) {
    // The White_Space property includes the no-break space U+00A0, which glibc's `iswspace` leaves
    // out, so the ICU and C library cases need not count the same characters.
    count_members(s, which, [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; });
}
void whitespace_libc(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; });
}

void uppercase_quon(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return quon::chars::is_uppercase(c); });
}
void uppercase_icu(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)) != 0; });
}
void uppercase_libc(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return std::iswupper(static_cast<wint_t>(c)) != 0; });
}

// General categories Nd, Nl and No (the C library has no such test).
void numeric_quon(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return quon::chars::is_numeric(c); });
}
void numeric_icu(benchmark::State& s, int which) {
    // `U_GET_GC_MASK` turns the character's category into a single set bit, so one lookup and one
    // AND test Nd, Nl and No together.
    count_members(s, which, [](char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; });
}

// Single characters, straight into the table search (no ASCII shortcut).
void alphabetic_table_quon(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return quon::unicode::alphabetic::lookup(c); });
}

// The properties behind the final-sigma rule and the Debug escape.
void case_ignorable_quon(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return quon::unicode::case_ignorable::lookup(c); });
}
void case_ignorable_icu(benchmark::State& s, int which) {
    // The property is chosen by an argument at run time, so this figure includes ICU's selection
    // of the property as well as the lookup.
    count_members(s, which,
                  [](char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE) != 0; });
}
void cased_quon(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return quon::unicode::cased::lookup(c); });
}
void cased_icu(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED) != 0; });
}
void grapheme_extend_quon(benchmark::State& s, int which) {
    count_members(s, which, [](char32_t c) { return quon::unicode::grapheme_extend::lookup(c); });
}
void grapheme_extend_icu(benchmark::State& s, int which) {
    count_members(s, which,
                  [](char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) != 0; });
}

// ---------------------------------------------------------------------------
// Single-character case mapping: sum of the mapped code points.

template <class Map>
void map_chars(benchmark::State& state, int which, Map map) {
    const Corpus& c = corpus(which);
    for (auto _ : state) {
        // Unsigned, so the sum would wrap in a defined way if it overflowed. Its value serves only
        // to keep the mappings from being optimised away.
        unsigned sum = 0;
        for (char32_t ch : c.chars) sum += map(ch);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.chars.size()));
}

void to_lower_char_quon(benchmark::State& s, int which) {
    // The result holds an array because a mapping can give several characters. Only the first
    // enters the sum, which makes the work comparable with the one-to-one functions of ICU and the
    // C library.
    map_chars(s, which,
              [](char32_t c) { return static_cast<unsigned>(quon::unicode::conversions::to_lower(c).chars[0]); });
}
void to_lower_char_icu(benchmark::State& s, int which) {
    map_chars(s, which, [](char32_t c) { return static_cast<unsigned>(u_tolower(static_cast<UChar32>(c))); });
}
void to_lower_char_libc(benchmark::State& s, int which) {
    map_chars(s, which, [](char32_t c) { return static_cast<unsigned>(std::towlower(static_cast<wint_t>(c))); });
}

void to_upper_char_quon(benchmark::State& s, int which) {
    map_chars(s, which,
              [](char32_t c) { return static_cast<unsigned>(quon::unicode::conversions::to_upper(c).chars[0]); });
}
void to_upper_char_icu(benchmark::State& s, int which) {
    // The simple mapping gives one character for one: ß has no single capital, so it comes back
    // unchanged and adds 223 to the sum. The sums of the different implementations therefore need
    // not agree.
    map_chars(s, which, [](char32_t c) { return static_cast<unsigned>(u_toupper(static_cast<UChar32>(c))); });
}
void to_upper_char_libc(benchmark::State& s, int which) {
    map_chars(s, which, [](char32_t c) { return static_cast<unsigned>(std::towupper(static_cast<wint_t>(c))); });
}

// ---------------------------------------------------------------------------
// Whole-string conversion into a new string.

void to_lowercase_quon(benchmark::State& state, int which) {
    const Corpus& c = corpus(which);
    // A view into the corpus, made without a validity check. That holds because the text is whole
    // copies of a UTF-8 literal and outlives the view.
    const quon::str text = quon::str::from_utf8_unchecked(c.utf8.data(), c.utf8.size());
    for (auto _ : state) {
        // The result is created and destroyed inside the iteration, so allocating and freeing its
        // storage is part of the measured cost.
        quon::String lower = quon::text::to_lowercase(text);
        benchmark::DoNotOptimize(lower.as_str().data());
    }
    // The ICU and C library cases also count the UTF-8 length, though they work on UTF-16 and wide
    // characters, so the byte rates refer to the same text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8.size()));
}
void to_lowercase_icu(benchmark::State& state, int which) {
    const Corpus& c = corpus(which);
    const icu::Locale& root = icu::Locale::getRoot();
    for (auto _ : state) {
        // `toLower` rewrites the object it is called on, so each iteration starts from a new copy;
        // otherwise the second one would find the text already in lower case.
        icu::UnicodeString lower(c.utf16);
        lower.toLower(root);
        benchmark::DoNotOptimize(lower.getBuffer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8.size()));
}
void to_lowercase_libc(benchmark::State& state, int which) {
    const Corpus& c = corpus(which);
    for (auto _ : state) {
        // Sized once from the input, because `towlower` gives one character for one. The mapping
        // sees no neighbours either, so a Σ at the end of a word becomes σ.
        std::wstring lower(c.wide.size(), L'\0');
        for (std::size_t i = 0; i < c.wide.size(); ++i)
            lower[i] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c.wide[i])));
        benchmark::DoNotOptimize(lower.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8.size()));
}

void to_uppercase_quon(benchmark::State& state, int which) {
    const Corpus& c = corpus(which);
    const quon::str text = quon::str::from_utf8_unchecked(c.utf8.data(), c.utf8.size());
    for (auto _ : state) {
        quon::String upper = quon::text::to_uppercase(text);
        benchmark::DoNotOptimize(upper.as_str().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8.size()));
}
void to_uppercase_icu(benchmark::State& state, int which) {
    const Corpus& c = corpus(which);
    const icu::Locale& root = icu::Locale::getRoot();
    for (auto _ : state) {
        icu::UnicodeString upper(c.utf16);
        upper.toUpper(root);
        benchmark::DoNotOptimize(upper.getBuffer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8.size()));
}
void to_uppercase_libc(benchmark::State& state, int which) {
    const Corpus& c = corpus(which);
    for (auto _ : state) {
        // As no character can grow here, ß stays a single element, whereas full upper-casing turns
        // it into SS.
        std::wstring upper(c.wide.size(), L'\0');
        for (std::size_t i = 0; i < c.wide.size(); ++i)
            upper[i] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c.wide[i])));
        benchmark::DoNotOptimize(upper.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8.size()));
}

// Registers `<case>_<corpus>/<implementation>` for each corpus.
void register_per_corpus(const char* name, const char* implementation, void (*fn)(benchmark::State&, int)) {
    // For i = 0 a name comes out as `is_alphabetic_ascii/quon`. The index is passed on to `fn` as
    // its second argument; the bound must match the number of corpora.
    for (int i = 0; i < 3; ++i)
        benchmark::RegisterBenchmark((std::string(name) + "_" + kCorpusNames[i] + "/" + implementation).c_str(), fn, i);
}

// Initialised before `main` runs, so the cases are known when the benchmark library reads its
// command line and applies a name filter. The variable exists only to make the lambda run.
[[maybe_unused]] const bool registered = [] {
    set_utf8_locale();
    register_per_corpus("is_alphabetic", "quon", alphabetic_quon);
    register_per_corpus("is_alphabetic", "icu", alphabetic_icu);
    register_per_corpus("is_alphabetic", "libc", alphabetic_libc);
    register_per_corpus("alphabetic_lookup", "quon", alphabetic_table_quon);
    // The same ICU function as under `is_alphabetic`, registered again so that the direct table
    // search has a partner under its own name.
    register_per_corpus("alphabetic_lookup", "icu", alphabetic_icu);
    register_per_corpus("is_lowercase", "quon", lowercase_quon);
    register_per_corpus("is_lowercase", "icu", lowercase_icu);
    register_per_corpus("is_lowercase", "libc", lowercase_libc);
    register_per_corpus("is_uppercase", "quon", uppercase_quon);
    register_per_corpus("is_uppercase", "icu", uppercase_icu);
    register_per_corpus("is_uppercase", "libc", uppercase_libc);
    register_per_corpus("is_numeric", "quon", numeric_quon);
    register_per_corpus("is_numeric", "icu", numeric_icu);
    register_per_corpus("case_ignorable_lookup", "quon", case_ignorable_quon);
    register_per_corpus("case_ignorable_lookup", "icu", case_ignorable_icu);
    register_per_corpus("cased_lookup", "quon", cased_quon);
    register_per_corpus("cased_lookup", "icu", cased_icu);
    register_per_corpus("grapheme_extend_lookup", "quon", grapheme_extend_quon);
    register_per_corpus("grapheme_extend_lookup", "icu", grapheme_extend_icu);
    register_per_corpus("is_whitespace", "quon", whitespace_quon);
    register_per_corpus("is_whitespace", "icu", whitespace_icu);
    register_per_corpus("is_whitespace", "libc", whitespace_libc);
    register_per_corpus("to_lower_char", "quon", to_lower_char_quon);
    register_per_corpus("to_lower_char", "icu", to_lower_char_icu);
    register_per_corpus("to_lower_char", "libc", to_lower_char_libc);
    register_per_corpus("to_upper_char", "quon", to_upper_char_quon);
    register_per_corpus("to_upper_char", "icu", to_upper_char_icu);
    register_per_corpus("to_upper_char", "libc", to_upper_char_libc);
    register_per_corpus("to_lowercase", "quon", to_lowercase_quon);
    register_per_corpus("to_lowercase", "icu", to_lowercase_icu);
    register_per_corpus("to_lowercase", "libc", to_lowercase_libc);
    register_per_corpus("to_uppercase", "quon", to_uppercase_quon);
    register_per_corpus("to_uppercase", "icu", to_uppercase_icu);
    register_per_corpus("to_uppercase", "libc", to_uppercase_libc);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
