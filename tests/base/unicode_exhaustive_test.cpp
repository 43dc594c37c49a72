// Every code point from U+0000 to U+10FFFF against the Unicode 13.0.0
// reference data in tests/data (written from the Character Database itself,
// not from the library's encoded tables): each property lookup, the character
// predicates built on them, both case mappings and the printable test.
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/chars/case.hpp"
#include "base/chars/escape.hpp"
#include "base/chars/predicates.hpp"
#include "base/chars/printable.hpp"
#include "base/unicode/unicode.hpp"

namespace {

using namespace quon;

constexpr u32 END = 0x110000;

struct Reference {
    std::map<std::string, std::vector<bool>> sets;
    std::map<std::string, std::map<u32, std::array<char32_t, 3>>> maps;
};

std::string reference_path() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../data/unicode-13.0.0.txt";
}

u32 hex(const std::string& s) { return static_cast<u32>(std::stoul(s, nullptr, 16)); }

void parse_set_item(const std::string& item, std::vector<bool>& set) {
    const auto dash = item.find('-');
    for (u32 c = hex(item.substr(0, dash)); c < hex(item.substr(dash + 1)); ++c) set.at(c) = true;
}

// FIRST-LAST/STEP:+DIFF, KEY:+DIFF (or -DIFF), or KEY=R1,R2[,R3].
void parse_map_item(const std::string& item, std::map<u32, std::array<char32_t, 3>>& map) {
    const auto eq = item.find('=');
    if (eq != std::string::npos) {
        std::array<char32_t, 3> to{};
        std::stringstream results(item.substr(eq + 1));
        std::string r;
        for (usize i = 0; std::getline(results, r, ','); ++i) to.at(i) = hex(r);
        map[hex(item.substr(0, eq))] = to;
        return;
    }
    const auto colon = item.find(':');
    const std::string keys = item.substr(0, colon);
    const i64 diff = (item[colon + 1] == '-' ? -1 : 1) * static_cast<i64>(hex(item.substr(colon + 2)));
    u32 first = hex(keys), last = first, step = 1;
    if (const auto dash = keys.find('-'); dash != std::string::npos) {
        const auto slash = keys.find('/');
        last = hex(keys.substr(dash + 1, slash - dash - 1));
        step = hex(keys.substr(slash + 1));
    }
    for (u32 k = first; k <= last; k += step) map[k] = {static_cast<char32_t>(k + diff), 0, 0};
}

Reference load_reference() {
    Reference ref;
    std::ifstream in(reference_path());
    EXPECT_TRUE(in.good()) << "cannot read " << reference_path();
    std::string line, kind, name;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("set ", 0) == 0 || line.rfind("map ", 0) == 0) {
            kind = line.substr(0, 3);
            name = line.substr(4);
            if (kind == "set") ref.sets[name].assign(END, false);
            continue;
        }
        if (line == "end") {
            kind.clear();
            continue;
        }
        std::stringstream items(line);
        std::string item;
        while (items >> item) {
            if (kind == "set")
                parse_set_item(item, ref.sets[name]);
            else
                parse_map_item(item, ref.maps[name]);
        }
    }
    return ref;
}

const Reference& reference() {
    static const Reference ref = load_reference();
    return ref;
}

const std::vector<bool>& set(const char* name) {
    const auto it = reference().sets.find(name);
    EXPECT_NE(it, reference().sets.end()) << name;
    return it->second;
}

TEST(UnicodeExhaustive, ReferenceFileIsComplete) {
    for (const char* name : {"alphabetic", "case_ignorable", "cased", "cc", "grapheme_extend", "lowercase", "n",
                             "uppercase", "white_space", "printable"})
        EXPECT_EQ(reference().sets.count(name), 1u) << name;
    // The shapes the case tables are built to: one lower-case entry with more
    // than one character, 102 upper-case entries with more, 16 with three.
    ASSERT_EQ(reference().maps.at("lower").size(), 1393u);
    ASSERT_EQ(reference().maps.at("upper").size(), 1485u);
}

TEST(UnicodeExhaustive, PropertyLookupsAndPredicates) {
    const auto& alphabetic = set("alphabetic");
    const auto& case_ignorable = set("case_ignorable");
    const auto& cased = set("cased");
    const auto& cc = set("cc");
    const auto& grapheme_extend = set("grapheme_extend");
    const auto& lowercase = set("lowercase");
    const auto& n = set("n");
    const auto& uppercase = set("uppercase");
    const auto& white_space = set("white_space");
    usize failures = 0;
    for (u32 v = 0; v < END && failures < 20; ++v) {
        const char32_t c = static_cast<char32_t>(v);
        const bool ok = unicode::alphabetic::lookup(c) == alphabetic[v] &&
                        unicode::case_ignorable::lookup(c) == case_ignorable[v] &&
                        unicode::cased::lookup(c) == cased[v] && unicode::cc::lookup(c) == cc[v] &&
                        unicode::grapheme_extend::lookup(c) == grapheme_extend[v] &&
                        unicode::lowercase::lookup(c) == lowercase[v] && unicode::n::lookup(c) == n[v] &&
                        unicode::uppercase::lookup(c) == uppercase[v] &&
                        unicode::white_space::lookup(c) == white_space[v] && chars::is_alphabetic(c) == alphabetic[v] &&
                        chars::is_lowercase(c) == lowercase[v] && chars::is_uppercase(c) == uppercase[v] &&
                        chars::is_whitespace(c) == white_space[v] && chars::is_numeric(c) == n[v] &&
                        chars::is_control(c) == cc[v] && chars::is_alphanumeric(c) == (alphabetic[v] || n[v]);
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "a property of U+" << std::hex << v << " differs from the reference";
        }
    }
}

TEST(UnicodeExhaustive, CaseMappings) {
    const auto& lower = reference().maps.at("lower");
    const auto& upper = reference().maps.at("upper");
    usize failures = 0;
    for (u32 v = 0; v < END && failures < 20; ++v) {
        const char32_t c = static_cast<char32_t>(v);
        const auto expect = [c](const std::map<u32, std::array<char32_t, 3>>& map) {
            const auto it = map.find(static_cast<u32>(c));
            return it == map.end() ? unicode::CaseMapping{{c, 0, 0}}
                                   : unicode::CaseMapping{{it->second[0], it->second[1], it->second[2]}};
        };
        const unicode::CaseMapping l = unicode::conversions::to_lower(c);
        const unicode::CaseMapping u = unicode::conversions::to_upper(c);
        const usize l_len = 1 + (l.chars[1] != 0) + (l.chars[2] != 0);
        const usize u_len = 1 + (u.chars[1] != 0) + (u.chars[2] != 0);
        const bool ok = l == expect(lower) && u == expect(upper) && chars::to_lowercase(c).len() == l_len &&
                        chars::to_uppercase(c).len() == u_len;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "a case mapping of U+" << std::hex << v << " differs from the reference";
        }
    }
}

TEST(UnicodeExhaustive, PrintableAndDebugEscape) {
    const auto& printable = set("printable");
    const auto& grapheme_extend = set("grapheme_extend");
    usize failures = 0;
    for (u32 v = 0; v < END && failures < 20; ++v) {
        const char32_t c = static_cast<char32_t>(v);
        // The debug escape keeps a character as it is exactly when it is
        // printable, does not extend a grapheme, and is not a quote or a
        // backslash.
        const bool verbatim = printable[v] && !grapheme_extend[v] && c != U'\'' && c != U'"' && c != U'\\';
        const bool ok = chars::is_printable(c) == printable[v] && (chars::escape_debug(c).len() == 1) == verbatim;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "the printable test of U+" << std::hex << v << " differs from the reference";
        }
    }
}

// Values beyond U+10FFFF are in no set, map to themselves, and are escaped.
TEST(UnicodeExhaustive, ValuesBeyondTheCodeSpace) {
    for (u32 v : {0x110000u, 0x1FFFFFu, 0x200000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const char32_t c = static_cast<char32_t>(v);
        EXPECT_FALSE(unicode::alphabetic::lookup(c) || unicode::case_ignorable::lookup(c) ||
                     unicode::cased::lookup(c) || unicode::cc::lookup(c) || unicode::grapheme_extend::lookup(c) ||
                     unicode::lowercase::lookup(c) || unicode::n::lookup(c) || unicode::uppercase::lookup(c) ||
                     unicode::white_space::lookup(c) || chars::is_printable(c))
            << std::hex << v;
        EXPECT_EQ(unicode::conversions::to_lower(c), (unicode::CaseMapping{{c, 0, 0}}));
        EXPECT_EQ(unicode::conversions::to_upper(c), (unicode::CaseMapping{{c, 0, 0}}));
    }
}

}  // namespace
