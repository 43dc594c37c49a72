// The searchers against a naive search written here, over small alphabets
// (where the periodic cases of Two-Way live) and over multi-byte text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/str/ops.hpp"
#include "support/string_sink.hpp"
#include "support/long_tests.hpp"
#include "support/vector_levels.hpp"

namespace quon::text {
namespace {

// This is the unchecked constructor, so callers pass whole characters only: random_text joins
// complete alphabet entries, and needles are cut at character boundaries.
str S(const std::string& s) { return str::from_utf8_unchecked(s.data(), s.size()); }
std::string to_std(str s) { return std::string(s.data(), s.len()); }

// Every suite runs under each vector-kernel level.
class StrSearcherTest : public test::VectorLevelTest {};
QUON_INSTANTIATE_VECTOR_LEVELS(StrSearcherTest);
// googletest runs a TEST_P suite only through an instantiation, so each fixture needs its own
// macro line, and so does a fixture added later.
class CharSearcherTest : public test::VectorLevelTest {};
QUON_INSTANTIATE_VECTOR_LEVELS(CharSearcherTest);
class SplitTest : public test::VectorLevelTest {};
QUON_INSTANTIATE_VECTOR_LEVELS(SplitTest);
class OpsTest : public test::VectorLevelTest {};
QUON_INSTANTIATE_VECTOR_LEVELS(OpsTest);
class DebugTest : public test::VectorLevelTest {};
QUON_INSTANTIATE_VECTOR_LEVELS(DebugTest);

// Leftmost matches without overlap: a hit moves i past the whole needle, so "abab" in "ababab" is
// found at 0 and not at 2. The needle must not be empty, because i would then stay in place after
// a hit and the loop would not end.
std::vector<usize> naive_forward(const std::string& h, const std::string& n) {
    std::vector<usize> out;
    for (usize i = 0; i + n.size() <= h.size();) {
        if (h.compare(i, n.size(), n) == 0) {
            out.push_back(i);
            i += n.size();
        } else {
            ++i;
        }
    }
    return out;
}
// j is the exclusive end of the candidate, and j >= n.size() keeps the subtraction from wrapping.
// Working from the right can choose other matches than naive_forward: "abab" in "ababab" gives 2
// here and 0 there. The needle must not be empty here either.
std::vector<usize> naive_backward(const std::string& h, const std::string& n) {
    std::vector<usize> out;
    for (usize j = h.size(); j >= n.size() && j > 0;) {
        if (h.compare(j - n.size(), n.size(), n) == 0) {
            out.push_back(j - n.size());
            j -= n.size();
        } else {
            --j;
        }
    }
    return out;
}

// A UTF-8 continuation byte has the form 10xxxxxx, which the mask C0 reduces to 80; an offset on
// such a byte is inside a character. In "aé" the boundaries are 0, 1 and 3. The test against
// s.size() comes first because the end has no byte to look at; i must not exceed it.
bool is_boundary(const std::string& s, usize i) {
    return i == 0 || i == s.size() || (static_cast<u8>(s[i]) & 0xC0) != 0x80;
}

// The count is in alphabet entries, not bytes or characters: an entry may be several bytes long,
// or several characters such as "aa" or "word".
std::string random_text(std::mt19937& rng, const std::vector<std::string>& alphabet, usize chars) {
    std::string s;
    for (usize i = 0; i < chars; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
}

// Runs one haystack and needle through the four ways of driving a searcher: matches and steps,
// each from the front and from the back. Each pass gets a new searcher because a pass uses its
// searcher up. The needle must be non-empty, as the naive searches require. An ASSERT here leaves
// only this function, so a caller that loops has to look for the failure itself.
void check_pair(const std::string& h, const std::string& n) {
    std::vector<usize> fw;
    StrSearcher s(S(h), S(n));
    for (Option<Match> m = s.next_match(); m.is_some(); m = s.next_match()) {
        ASSERT_EQ(m.value().end - m.value().start, n.size());
        fw.push_back(m.value().start);
    }
    ASSERT_EQ(fw, naive_forward(h, n)) << "haystack '" << h << "' needle '" << n << "'";

    std::vector<usize> bw;
    StrSearcher b(S(h), S(n));
    for (Option<Match> m = b.next_match_back(); m.is_some(); m = b.next_match_back()) bw.push_back(m.value().start);
    // The backward result is held against its own naive search, not against fw reversed, since
    // overlapping candidates make the two directions pick different matches.
    ASSERT_EQ(bw, naive_backward(h, n)) << "haystack '" << h << "' needle '" << n << "' (backwards)";

    // Steps cover the haystack in order, without gaps, on character
    // boundaries, and their matches are the matches above.
    StrSearcher st(S(h), S(n));
    usize at = 0;
    std::vector<usize> step_matches;
    for (SearchStep step = st.next(); step.kind != SearchStep::Kind::Done; step = st.next()) {
        ASSERT_EQ(step.start, at);
        ASSERT_TRUE(is_boundary(h, step.start) && is_boundary(h, step.end));
        if (step.kind == SearchStep::Kind::Match) step_matches.push_back(step.start);
        at = step.end;
    }
    // Steps that merely join up would also come from a searcher that stopped early; only reaching
    // the end of the haystack shows full coverage.
    ASSERT_EQ(at, h.size());
    ASSERT_EQ(step_matches, fw);
    // The same from the back.
    StrSearcher sb(S(h), S(n));
    at = h.size();
    std::vector<usize> back_matches;
    for (SearchStep step = sb.next_back(); step.kind != SearchStep::Kind::Done; step = sb.next_back()) {
        ASSERT_EQ(step.end, at);
        ASSERT_TRUE(is_boundary(h, step.start) && is_boundary(h, step.end));
        if (step.kind == SearchStep::Kind::Match) back_matches.push_back(step.start);
        at = step.start;
    }
    ASSERT_EQ(at, 0u);
    ASSERT_EQ(back_matches, bw);
}

TEST_P(StrSearcherTest, DifferentialOverSmallAlphabets) {
    std::mt19937 rng(21);
    // The entries mix one- to four-byte characters and strings of unequal length. With "x" alone,
    // haystack and needle are both runs of one byte, the shortest possible period.
    const std::vector<std::vector<std::string>> alphabets = {
        {"a", "b"}, {"a", "b", "c"}, {"a", "é", "€", "𝄞"}, {"a", "aa", "ab"}, {"x"}};
    const int rounds = test::long_tests() ? 1000000 : 30000;
    for (int round = 0; round < rounds; ++round) {
        const auto& alpha = alphabets[rng() % alphabets.size()];
        std::string h = random_text(rng, alpha, rng() % (round % 4 == 0 ? 300 : 40));
        // The 1 + keeps the needle non-empty, which check_pair needs.
        std::string n = random_text(rng, alpha, 1 + rng() % 7);
        // Needles cut from the haystack make matches common.
        if (rng() % 2 && !h.empty()) {
            // Only character boundaries are cut points, so the substring is valid UTF-8 as well.
            std::vector<usize> cuts;
            for (usize i = 0; i <= h.size(); ++i)
                if (is_boundary(h, i)) cuts.push_back(i);
            usize a = cuts[rng() % cuts.size()], b = cuts[rng() % cuts.size()];
            if (a > b) std::swap(a, b);
            // Equal cut points would give an empty needle, so in that case the random one stays.
            if (a < b) n = h.substr(a, b - a);
        }
        check_pair(h, n);
        // A failed ASSERT inside check_pair returns only to this loop; without this test the
        // remaining rounds would run on and bury the first report.
        if (HasFatalFailure()) return;
    }
}

// Searching from both ends at once: every match reported is a real
// occurrence on character boundaries, and no two overlap.
TEST_P(StrSearcherTest, BothEndsAtOnceNeverOverlap) {
    std::mt19937 rng(23);
    const std::vector<std::string> alpha = {"a", "b", "é"};
    for (int round = 0; round < 5000; ++round) {
        std::string h = random_text(rng, alpha, rng() % 80);
        // The remainder can be 0, so a share of the rounds searches for the empty needle and takes
        // the separate branch below.
        std::string n = random_text(rng, alpha, rng() % 4);
        StrSearcher s(S(h), S(n));
        std::vector<Match> found;
        // At most 79 one-character entries give at most 80 boundaries, so 200 calls go well past
        // the last match. The surplus calls matter: a searcher that started again after its end
        // would add repeated matches, which the checks below reject.
        for (int k = 0; k < 200; ++k) {
            Option<Match> m = (rng() & 1) ? s.next_match() : s.next_match_back();
            if (m.is_some()) found.push_back(m.value());
        }
        // Matches arrive in a random mixture of both ends; once sorted by start, comparing
        // neighbours is enough to find an overlap.
        std::sort(found.begin(), found.end(), [](Match a, Match b) { return a.start < b.start; });
        for (usize i = 0; i < found.size(); ++i) {
            const Match m = found[i];
            ASSERT_EQ(h.compare(m.start, m.end - m.start, n), 0);
            ASSERT_TRUE(is_boundary(h, m.start) && is_boundary(h, m.end));
            // Empty matches may touch but never repeat a boundary.
            if (i > 0) {
                // An empty match has start equal to end, so a repeat at 3 would satisfy 3 <= 3 and
                // needs the strict form. Non-empty matches may adjoin, as 0..2 and 2..4 do, while
                // a repeated one fails because its end lies past its start.
                ASSERT_TRUE(n.empty() ? found[i - 1].end < m.start : found[i - 1].end <= m.start);
            }
        }
        if (n.empty()) {
            // Every character boundary once, whichever end found it.
            usize boundaries = 0;
            for (usize i = 0; i <= h.size(); ++i) boundaries += is_boundary(h, i);
            ASSERT_EQ(found.size(), boundaries) << h;
        }
    }
}

// The empty needle from both ends: the boundary where the ends meet comes
// once, and splitting gives the same pieces in any order of ends.
TEST_P(StrSearcherTest, EmptyNeedleFromBothEnds) {
    struct Case {
        const char* haystack;
        const char* ends;  // 'f' front, 'b' back
        std::vector<std::optional<std::pair<usize, usize>>> expected;
    };
    // Each case needs one expected entry per letter of ends, as both are read with the same index.
    // In "ab" with "ffbb" the front takes 0 and 1 and the back takes 2; the second call from the
    // back then finds nothing, because 1 has already gone to the front.
    const std::vector<Case> cases = {
        {"a", "fbfb", {{{0, 0}}, {{1, 1}}, std::nullopt, std::nullopt}},
        {"a", "bfbf", {{{1, 1}}, {{0, 0}}, std::nullopt, std::nullopt}},
        {"", "fb", {{{0, 0}}, std::nullopt}},
        {"", "bf", {{{0, 0}}, std::nullopt}},
        {"ab", "ffbb", {{{0, 0}}, {{1, 1}}, {{2, 2}}, std::nullopt}},
        {"é", "bffb", {{{2, 2}}, {{0, 0}}, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        const std::string haystack = c.haystack;
        StrSearcher s(S(haystack), str(""));
        for (usize i = 0; c.ends[i] != 0; ++i) {
            Option<Match> m = c.ends[i] == 'f' ? s.next_match() : s.next_match_back();
            SCOPED_TRACE(std::string(c.haystack) + " step " + std::to_string(i));
            // This has to be an ASSERT: past it both sides hold a value or neither does, which is
            // what lets the next check dereference the expected entry.
            ASSERT_EQ(m.is_some(), c.expected[i].has_value());
            if (m.is_some()) {
                EXPECT_EQ(std::make_pair(m.value().start, m.value().end), *c.expected[i]);
            }
        }
    }
    for (const std::string h : {"", "a", "ab", "aé"}) {
        usize forwards = 0;
        for (Split<str> sp = split(S(h), str("")); sp.next().is_some();) ++forwards;
        for (int first_back = 0; first_back < 2; ++first_back) {
            Split<str> sp = split(S(h), str(""));
            usize alternating = 0;
            // The end is chosen before each call and flipped after it, and the first empty answer
            // from either end stops the count. Only the number of pieces is compared; for "ab" it
            // is 4, with an empty piece at each side.
            for (bool back = first_back; (back ? sp.next_back() : sp.next()).is_some(); back = !back) ++alternating;
            EXPECT_EQ(alternating, forwards) << h;
        }
    }
}

TEST_P(StrSearcherTest, PeriodicNeedlesAndFactorisation) {
    // Long period: abcdefg has crit_pos 6 and a period bound of 7.
    TwoWaySearcher longp(reinterpret_cast<const u8*>("abcdefg"), 7, 100);
    EXPECT_EQ(longp.crit_pos, 6u);
    // No exact period is used for a long-period needle. The value agrees with max(crit_pos, length
    // - crit_pos) + 1, here max(6, 1) + 1 = 7.
    EXPECT_EQ(longp.period, 7u);
    EXPECT_TRUE(longp.is_long_period());
    // Short exact period: abcabc has crit_pos 2, period 3, crit_pos_back 4.
    TwoWaySearcher shortp(reinterpret_cast<const u8*>("abcabc"), 6, 100);
    // The cut falls after "ab". The same two bytes stand again one period later, at offsets 3 and
    // 4, which makes 3 an exact period and the needle a short-period one.
    EXPECT_EQ(shortp.crit_pos, 2u);
    EXPECT_EQ(shortp.period, 3u);
    EXPECT_EQ(shortp.crit_pos_back, 4u);
    EXPECT_EQ(shortp.memory, 0u);
    // The two memories start at opposite ends of the needle: 0 says that no prefix is known to
    // match yet, and 6, the needle's length, says the same of the suffix.
    EXPECT_EQ(shortp.memory_back, 6u);
    // One byte: crit_pos 0, period 1, short with crit_pos_back 1.
    TwoWaySearcher one(reinterpret_cast<const u8*>("x"), 1, 10);
    EXPECT_EQ(one.crit_pos, 0u);
    EXPECT_EQ(one.period, 1u);
    EXPECT_EQ(one.crit_pos_back, 1u);
    EXPECT_FALSE(one.is_long_period());

    // Matches lie at 2, 9 and 17; the first two adjoin, so a shift that is too long after a match
    // would lose the second.
    check_pair("xxabcdefgabcdefgyabcdefg", "abcdefg");
    // The needle also occurs at 3, overlapping the match at 0. The forward answer is 0, 6 and 13,
    // so what is remembered from one match must not let the next one begin inside it.
    check_pair("abcabcabcabcxabcabc", "abcabc");
    check_pair("aaab", "aab");
    EXPECT_EQ(find(str("aaab"), str("aab")), Option<usize>(Some(usize{1})));
    check_pair("ababab", "abab");
    // The pathological case: a long run of one byte and a needle that almost fits.
    std::string h(20000, 'a');
    check_pair(h, std::string(300, 'a') + "b");
    // The added byte makes the text 20001 long, so the only match of the 301-byte needle starts at
    // 19700, at the very end. The call before it has no match at all.
    check_pair(h + "b", std::string(300, 'a') + "b");
}

TEST_P(StrSearcherTest, EmptyNeedleAndLongNeedle) {
    EXPECT_TRUE(contains(str(""), str("")));
    EXPECT_TRUE(contains(str("abc"), str("")));
    EXPECT_FALSE(contains(str("ab"), str("abc")));
    EXPECT_FALSE(contains(str(""), str("a")));
    // Every character boundary matches, start and end included.
    StrSearcher s(str("aé"), str(""));
    std::vector<SearchStep> steps;
    for (SearchStep st = s.next(); st.kind != SearchStep::Kind::Done; st = s.next()) steps.push_back(st);
    // Matches and rejects alternate, and a reject spans one whole character: after the match at 1
    // it runs from 1 to 3, so offset 2 inside é is never offered.
    const std::vector<SearchStep> expected = {SearchStep::match(0, 0), SearchStep::reject(0, 1),
                                              SearchStep::match(1, 1), SearchStep::reject(1, 3),
                                              SearchStep::match(3, 3)};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(s.next(), SearchStep::done());  // stays done
    StrSearcher b(str("aé"), str(""));
    std::vector<usize> at;
    for (Option<Match> m = b.next_match_back(); m.is_some(); m = b.next_match_back()) at.push_back(m.value().start);
    EXPECT_EQ(at, (std::vector<usize>{3, 1, 0}));
}

TEST_P(CharSearcherTest, LastByteSearchChecksTheWholeCharacter) {
    // é is C3 A9, ũ is C5 A9: only the first is reported.
    std::string h = "xé ũ é";
    CharSearcher s(S(h), U'é');
    std::vector<usize> at;
    for (Option<Match> m = s.next_match(); m.is_some(); m = s.next_match()) at.push_back(m.value().start);
    // The byte A9 occurs at offsets 2, 5 and 8. The one at 5 belongs to ũ and has to be dropped
    // after comparing the lead byte, without ending the search.
    EXPECT_EQ(at, (std::vector<usize>{1, 7}));
    // U+A041 is EA 81 81: its last byte also occurs in its middle.
    std::string k = "\xEA\x81\x81-\xEA\x81\x81\xEA\x81\x81";
    // The byte 81 first occurs at offset 1, where a three-byte character ending there would have
    // to start before the text. That hit must be passed over so that the one at offset 2 can
    // report the match at 0.
    CharSearcher t(S(k), U'\uA041');
    at.clear();
    for (Option<Match> m = t.next_match(); m.is_some(); m = t.next_match()) at.push_back(m.value().start);
    EXPECT_EQ(at, (std::vector<usize>{0, 4, 7}));
    CharSearcher tb(S(k), U'\uA041');
    at.clear();
    for (Option<Match> m = tb.next_match_back(); m.is_some(); m = tb.next_match_back()) at.push_back(m.value().start);
    EXPECT_EQ(at, (std::vector<usize>{7, 4, 0}));
}

TEST_P(CharSearcherTest, DifferentialAgainstTextNeedle) {
    std::mt19937 rng(22);
    const std::vector<std::string> alpha = {"a", "é", "ũ", "€", "\xEA\x81\x81", "𝄞", "\xC5"
                                                                                     "\xA9"};
    // U'z' is not in the alphabet, so it covers the search that finds nothing. The remainder taken
    // below must equal the number of entries here.
    const char32_t needles[] = {U'a', U'é', U'ũ', U'€', U'\uA041', U'𝄞', U'z'};
    for (int round = 0; round < 5000; ++round) {
        std::string h = random_text(rng, alpha, rng() % 60);
        char32_t c = needles[rng() % 7];
        char buf[4];
        // The encoder fills buf and returns the length while the arguments are evaluated, so the
        // bytes are in place when the string is built. They carry no terminator, hence the
        // explicit length; four bytes hold any UTF-8 character.
        std::string n(buf, fmt::encode_utf8(c, buf));
        std::vector<usize> fw, bw;
        CharSearcher s(S(h), c);
        for (Option<Match> m = s.next_match(); m.is_some(); m = s.next_match()) fw.push_back(m.value().start);
        CharSearcher b(S(h), c);
        for (Option<Match> m = b.next_match_back(); m.is_some(); m = b.next_match_back()) bw.push_back(m.value().start);
        ASSERT_EQ(fw, naive_forward(h, n));
        ASSERT_EQ(bw, naive_backward(h, n));
    }
}

std::vector<std::string> collect(auto&& it) {
    std::vector<std::string> out;
    for (str piece : it) out.push_back(to_std(piece));
    return out;
}
using Pieces = std::vector<std::string>;

TEST_P(SplitTest, PiecesTerminatorsAndCounts) {
    EXPECT_EQ(collect(split(str("a,b,"), U',')), (Pieces{"a", "b", ""}));
    // Only the empty piece after the final separator is dropped, whereas split above keeps it. For
    // an empty text the same rule leaves no piece at all instead of one empty piece.
    EXPECT_EQ(collect(split_terminator(str("a,b,"), U',')), (Pieces{"a", "b"}));
    EXPECT_EQ(collect(split(str("ababab"), "abab")), (Pieces{"", "ab"}));
    EXPECT_EQ(collect(split(str(""), U',')), (Pieces{""}));
    EXPECT_EQ(collect(split_terminator(str(""), U',')), (Pieces{}));
    EXPECT_EQ(collect(rsplit(str("a,b,,c"), U',')), (Pieces{"c", "", "b", "a"}));
    EXPECT_EQ(collect(rsplit_terminator(str("a,b,"), U',')), (Pieces{"b", "a"}));
    // The limit counts pieces, not cuts, and the last piece keeps the rest with its separators.
    // rsplitn below cuts from the right, so there it is the left part that stays whole.
    EXPECT_EQ(collect(splitn(str("a::b::c"), 2, "::")), (Pieces{"a", "b::c"}));
    EXPECT_EQ(collect(rsplitn(str("a::b::c"), 2, "::")), (Pieces{"c", "a::b"}));
    EXPECT_EQ(collect(splitn(str("abc"), 0, "b")), (Pieces{}));
    EXPECT_EQ(collect(split(str("aXbYc"), [](char32_t c) { return c == 'X' || c == 'Y'; })), (Pieces{"a", "b", "c"}));
    const char32_t set[] = {U'é', U'-'};
    EXPECT_EQ(collect(split(str("xé-y"), Slice<const char32_t>(set))), (Pieces{"x", "", "y"}));
    // The empty needle matches at 0, 1 and 2, and the matches at the two ends produce the empty
    // outer pieces.
    EXPECT_EQ(collect(split(str("ab"), "")), (Pieces{"", "a", "b", ""}));
    EXPECT_EQ(collect(matches(str("a1b22c333"), [](char32_t c) { return c >= '0' && c <= '9'; })),
              (Pieces{"1", "2", "2", "3", "3", "3"}));
    EXPECT_EQ(collect(rmatches(str("abXabX"), "ab")), (Pieces{"ab", "ab"}));
    // Split on a text needle taken from both ends at once.
    Split<char32_t> both(str("1,2,3,4"), U',');
    EXPECT_EQ(to_std(both.next().value()), "1");
    EXPECT_EQ(to_std(both.next_back().value()), "4");
    EXPECT_EQ(to_std(both.next().value()), "2");
    // "3" is the last piece and has no separator left to find; whichever end asks first gets it,
    // and the other end must not get it again.
    EXPECT_EQ(to_std(both.next_back().value()), "3");
    EXPECT_TRUE(both.next().is_none());
}

TEST_P(SplitTest, LinesAndWhitespace) {
    EXPECT_EQ(collect(lines(str("one\r\ntwo\n\nthree"))), (Pieces{"one", "two", "", "three"}));
    // A final newline ends its line and does not open another one, so there is no trailing empty
    // line.
    EXPECT_EQ(collect(lines(str("one\n"))), (Pieces{"one"}));
    EXPECT_EQ(collect(lines(str(""))), (Pieces{}));
    EXPECT_EQ(collect(lines_any(str("a\r\nb"))), (Pieces{"a", "b"}));
    EXPECT_EQ(collect(split_whitespace(str("  a \t b\u3000c\n"))), (Pieces{"a", "b", "c"}));
    // U+3000 is white space to split_whitespace but not to the ASCII form, which keeps it inside
    // the word.
    EXPECT_EQ(collect(split_ascii_whitespace(str(" a\u3000b  c "))), (Pieces{"a\u3000b", "c"}));
    EXPECT_EQ(collect(split_whitespace(str("   "))), (Pieces{}));
}

// Splitting on a character, on a predicate and into lines and words,
// against splitting written here over the characters, from the front, from
// the back and alternating, over text where the byte searches meet long
// pieces and multi-byte characters whose last byte equals the needle's.
std::vector<std::string> reference_split(const std::string& h, const std::vector<std::string>& separators) {
    std::vector<std::string> out;
    std::string piece;
    usize i = 0;
    while (i < h.size()) {
        usize len = 1;
        while (i + len < h.size() && (static_cast<u8>(h[i + len]) & 0xC0) == 0x80) ++len;
        const std::string c = h.substr(i, len);
        if (std::find(separators.begin(), separators.end(), c) != separators.end()) {
            out.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
        i += len;
    }
    out.push_back(piece);
    return out;
}

// Drains an iterator in one of three orders and returns the pieces in text order, so that one
// reference serves all three. It stops at the first empty answer from either end; a piece still
// held for the other end would then show up as a difference.
template <class It>
std::vector<std::string> take(It it, int order) {  // 0 front, 1 back, 2 alternating
    std::vector<std::string> front, back;
    bool from_back = order == 1;
    for (;;) {
        Option<str> p = from_back ? it.next_back() : it.next();
        if (p.is_none()) break;
        (from_back ? back : front).push_back(to_std(p.value()));
        if (order == 2) from_back = !from_back;
    }
    // Pieces from the back were collected last first and are reversed here. With 1, 2, 3, 4 taken
    // alternately, front holds 1, 2 and back holds 4, 3, which join to 1, 2, 3, 4.
    front.insert(front.end(), back.rbegin(), back.rend());
    return front;
}

TEST_P(SplitTest, DifferentialOnCharactersPredicatesLinesAndWords) {
    std::mt19937 rng(31);
    const std::vector<std::string> alpha = {"a", "b", ",", " ", "\t", "\n", "\r", "é", "\xC2\xAC", "\u3000",
                                            "\u00A0", "\u0085", "\xEA\x81\x81", "𝄞", "word"};
    // These must be exactly the entries of alpha that split_whitespace treats as white space; a
    // new blank character in alpha has to be added here too.
    const std::vector<std::string> white = {" ", "\t", "\n", "\r", "\u3000", "\u00A0", "\u0085"};
    for (int round = 0; round < 3000; ++round) {
        const std::string h = random_text(rng, alpha, rng() % (round % 3 == 0 ? 400 : 60));
        // The same remainder sets the text length above: order 0 gets up to 399 entries, orders 1
        // and 2 up to 59.
        const int order = round % 3;
        ASSERT_EQ(take(split(S(h), U','), order), reference_split(h, {","})) << h;
        // The needle is C2 AC. U+00A0 and U+0085 in the alphabet also begin with C2, so a match on
        // the lead byte alone would cut there too.
        ASSERT_EQ(take(split(S(h), U'\u00AC'), order), reference_split(h, {"\xC2\xAC"})) << h;
        ASSERT_EQ(take(split(S(h), [](char32_t c) { return c == U'é' || c == U'\u3000'; }), order),
                  reference_split(h, {"é", "\u3000"}))
            << h;
        std::vector<std::string> words;
        // Adjacent separators leave empty pieces in the reference, but a run of white space counts
        // as one gap, so these are filtered out.
        for (const std::string& w : reference_split(h, white))
            if (!w.empty()) words.push_back(w);
        ASSERT_EQ(take(split_whitespace(S(h)), order), words) << h;
        std::vector<std::string> ascii_words;
        for (const std::string& w : reference_split(h, {" ", "\t", "\n", "\x0C", "\r"}))
            if (!w.empty()) ascii_words.push_back(w);
        ASSERT_EQ(take(split_ascii_whitespace(S(h)), order), ascii_words) << h;
        std::vector<std::string> lines_want = reference_split(h, {"\n"});
        // The drop must come before the carriage returns are stripped. "a\n\r" splits into "a" and
        // "\r"; the second is not empty yet, so it stays and becomes an empty line. An empty text
        // loses its only piece and has no lines.
        if (lines_want.back().empty()) lines_want.pop_back();
        // At most one carriage return goes from each line, and the last line loses its own even
        // when no newline follows.
        for (std::string& l : lines_want)
            if (!l.empty() && l.back() == '\r') l.pop_back();
        ASSERT_EQ(take(lines(S(h)), order), lines_want) << h;
    }
}

TEST_P(OpsTest, FindTrimAndAffixes) {
    // Offsets are in bytes: é takes 1 and 2, so the first l is at 3 and the second at 4.
    EXPECT_EQ(find(str("héllo"), U'l'), Option<usize>(Some(usize{3})));
    EXPECT_EQ(rfind(str("héllo"), U'l'), Option<usize>(Some(usize{4})));
    EXPECT_EQ(rfind(str("abcabc"), "bc"), Option<usize>(Some(usize{4})));
    EXPECT_TRUE(find(str("abc"), "d").is_none());
    // From the back, the first boundary that the empty needle matches is the end of the text, 3.
    EXPECT_EQ(rfind(str("abc"), ""), Option<usize>(Some(usize{3})));
    EXPECT_TRUE(starts_with(str("héllo"), "hé"));
    EXPECT_TRUE(starts_with(str("héllo"), U'h'));
    EXPECT_FALSE(starts_with(str("hé"), "héllo"));
    EXPECT_TRUE(ends_with(str("héllo"), U'o'));
    EXPECT_TRUE(ends_with(str("héllo"), [](char32_t c) { return c == 'o'; }));
    EXPECT_EQ(to_std(trim(str(" \t\u00A0 hi there \n"))), "hi there");
    EXPECT_EQ(to_std(trim_start(str("  x "))), "x ");
    EXPECT_EQ(to_std(trim_end(str("  x "))), "  x");
    EXPECT_EQ(to_std(trim_matches(str("xxaxbxx"), U'x')), "axb");
    EXPECT_EQ(to_std(trim_start_matches(str("ababc"), "ab")), "c");
    EXPECT_EQ(to_std(trim_end_matches(str("cabab"), "ab")), "c");
    // An empty needle matches again and again without using up any text, so trimming must stop and
    // leave the text as it was.
    EXPECT_EQ(to_std(trim_start_matches(str("abc"), "")), "abc");
    EXPECT_EQ(to_std(trim_matches(str("xxxx"), U'x')), "");
    EXPECT_EQ(to_std(strip_prefix(str("foo:bar"), "foo:").value()), "bar");
    // Unlike the trim functions, which return the text unchanged when nothing matches,
    // strip_prefix answers with none, and the needle occurring at the other end does not count.
    EXPECT_TRUE(strip_prefix(str("foo:bar"), "bar").is_none());
    EXPECT_EQ(to_std(strip_suffix(str("foo:bar"), U'r').value()), "foo:ba");
}

TEST_P(DebugTest, SearchStepsSearchersAndChars) {
    EXPECT_EQ(test::render<"{:?}">(SearchStep::match(1, 2)), "Match(1, 2)");
    EXPECT_EQ(test::render<"{:?}">(SearchStep::reject(0, 3)), "Reject(0, 3)");
    EXPECT_EQ(test::render<"{:?}">(SearchStep::done()), "Done");
    EXPECT_EQ(test::render<"{:?}">(Chars(str("ab"))), "Chars(['a', 'b'])");
    // The byteset has the bit numbered byte & 63 set for each needle byte: a, b and c give bits
    // 33, 34 and 35, which add up to 60129542144. Both memories show the largest 64-bit value, in
    // contrast to the 0 and 6 of the short-period needle abcabc.
    EXPECT_EQ(test::render<"{:?}">(StrSearcher(str("xabc"), str("abc"))),
              "StrSearcher { haystack: \"xabc\", needle: \"abc\", searcher: TwoWay(TwoWaySearcher { crit_pos: 2, "
              "crit_pos_back: 2, period: 3, byteset: 60129542144, position: 0, end: 4, memory: 18446744073709551615, "
              "memory_back: 18446744073709551615 }) }");
    // Both flags start true because the next step from either end is a match, at 0 from the front
    // and at 2 from the back.
    EXPECT_EQ(test::render<"{:?}">(StrSearcher(str("ab"), str(""))),
              "StrSearcher { haystack: \"ab\", needle: \"\", searcher: Empty(EmptyNeedle { position: 0, end: 2, "
              "is_match_fw: true, is_match_bw: true }) }");
    // C3 A9 prints as 195, 169; the array has a fixed four bytes, and utf8_size tells how many of
    // them count.
    EXPECT_EQ(test::render<"{:?}">(CharSearcher(str("a"), U'é')),
              "CharSearcher { haystack: \"a\", finger: 0, finger_back: 1, needle: 'é', utf8_size: 2, "
              "utf8_encoded: [195, 169, 0, 0] }");
    EXPECT_EQ(test::render<"{:?}">(split(str("a,b"), U',')),
              "Split(SplitInternal { start: 0, end: 3, matcher: CharSearcher { haystack: \"a,b\", finger: 0, "
              "finger_back: 3, needle: ',', utf8_size: 1, utf8_encoded: [44, 0, 0, 0] }, allow_trailing_empty: "
              "true, finished: false })");
    // Shared by the wrappers below, which differ only in the text around it; a change to a printed
    // field of the inner split has to be made here and in the literal above.
    const char* const inner_ab =
        "SplitInternal { start: 0, end: 3, matcher: CharSearcher { haystack: \"a,b\", finger: 0, "
        "finger_back: 3, needle: ',', utf8_size: 1, utf8_encoded: [44, 0, 0, 0] }, allow_trailing_empty: "
        "true, finished: false }";
    const char* const searcher_ab =
        "CharSearcher { haystack: \"a,b\", finger: 0, finger_back: 3, needle: ',', utf8_size: 1, "
        "utf8_encoded: [44, 0, 0, 0] }";
    EXPECT_EQ(test::render<"{:?}">(rsplit(str("a,b"), U',')), std::string("RSplit(") + inner_ab + ")");
    EXPECT_EQ(test::render<"{:?}">(splitn(str("a,b"), 2, U',')),
              std::string("SplitN { iter: ") + inner_ab + ", count: 2 }");
    EXPECT_EQ(test::render<"{:?}">(rsplitn(str("a,b"), 1, U',')),
              std::string("RSplitN { iter: ") + inner_ab + ", count: 1 }");
    EXPECT_EQ(test::render<"{:?}">(matches(str("a,b"), U',')), std::string("Matches(") + searcher_ab + ")");
    EXPECT_EQ(test::render<"{:?}">(match_indices(str("a,b"), U',')),
              std::string("MatchIndices(") + searcher_ab + ")");
    Bytes bytes_left = bytes(str("aé"));
    (void)bytes_left.next();
    // Only what is left is printed: the a has been taken, and the two bytes of é remain.
    EXPECT_EQ(test::render<"{:?}">(bytes_left), "Bytes([195, 169])");
    EXPECT_EQ(test::render<"{:?}">(bytes(str(""))), "Bytes([])");
    const char32_t set[] = {U'x'};
    EXPECT_EQ(test::render<"{:?}">(CharSliceSearcher(str("ab"), CharSliceEq{Slice<const char32_t>(set)})),
              "CharSliceSearcher(MultiCharEqSearcher { char_eq: ['x'], haystack: \"ab\", char_indices: "
              "CharIndices { front_offset: 0, iter: Chars(['a', 'b']) } })");
    auto digit = [](char32_t c) { return c == '1'; };
    // A lambda has no printable form, so a fixed quoted text stands in its place.
    EXPECT_EQ(test::render<"{:?}">(CharPredicateSearcher<decltype(digit)>(str(""), digit)),
              "CharPredicateSearcher(MultiCharEqSearcher { char_eq: \"<predicate>\", haystack: \"\", char_indices: "
              "CharIndices { front_offset: 0, iter: Chars([]) } })");
}

}  // namespace
}  // namespace quon::text
