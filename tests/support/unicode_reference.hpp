// The Unicode 13.0.0 reference data of tests/data/unicode-13.0.0.txt, read
// once: each property as a membership vector over U+0000..U+10FFFF, and the
// full lower- and upper-case mappings (code points without an entry map to
// themselves). The file is written from the Character Database itself, so the
// tests compare the library's encoded tables against an independent reading.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quon::test {

class UnicodeReference {
public:
    static constexpr std::uint32_t END = 0x110000;
    using Mapping = std::array<char32_t, 3>;  // unused slots hold U+0000

    static const UnicodeReference& get() {
        static const UnicodeReference ref(path());
        return ref;
    }

    // Membership vector of a property ("alphabetic", ..., "printable").
    const std::vector<bool>& set(const std::string& name) const {
        const auto it = sets_.find(name);
        if (it == sets_.end()) throw std::runtime_error("no property " + name + " in " + path());
        return it->second;
    }
    // The mapping entries ("lower" or "upper").
    const std::map<std::uint32_t, Mapping>& map(const std::string& name) const {
        const auto it = maps_.find(name);
        if (it == maps_.end()) throw std::runtime_error("no mapping " + name + " in " + path());
        return it->second;
    }
    // The mapping of one code point, itself when it has no entry.
    Mapping mapped(const std::string& name, char32_t c) const {
        const auto& m = map(name);
        const auto it = m.find(static_cast<std::uint32_t>(c));
        return it == m.end() ? Mapping{c, 0, 0} : it->second;
    }

    static std::string path() {
        const std::string here = __FILE__;
        return here.substr(0, here.rfind('/')) + "/../data/unicode-13.0.0.txt";
    }

private:
    explicit UnicodeReference(const std::string& file) {
        std::ifstream in(file);
        if (!in) throw std::runtime_error("cannot read " + file);
        std::string line, kind, name;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (line.rfind("set ", 0) == 0 || line.rfind("map ", 0) == 0) {
                kind = line.substr(0, 3);
                name = line.substr(4);
                if (kind == "set") sets_[name].assign(END, false);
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
                    add_range(item, sets_[name]);
                else if (kind == "map")
                    add_mapping(item, maps_[name]);
                else
                    throw std::runtime_error("data outside a block in " + file);
            }
        }
    }

    static std::uint32_t hex(const std::string& s) { return static_cast<std::uint32_t>(std::stoul(s, nullptr, 16)); }

    // FIRST-END (half-open).
    static void add_range(const std::string& item, std::vector<bool>& set) {
        const auto dash = item.find('-');
        for (std::uint32_t c = hex(item.substr(0, dash)); c < hex(item.substr(dash + 1)); ++c) set.at(c) = true;
    }

    // FIRST-LAST/STEP:+DIFF, KEY:+DIFF (or -DIFF), or KEY=R1,R2[,R3].
    static void add_mapping(const std::string& item, std::map<std::uint32_t, Mapping>& map) {
        const auto eq = item.find('=');
        if (eq != std::string::npos) {
            Mapping to{};
            std::stringstream results(item.substr(eq + 1));
            std::string r;
            for (std::size_t i = 0; std::getline(results, r, ','); ++i) to.at(i) = hex(r);
            map[hex(item.substr(0, eq))] = to;
            return;
        }
        const auto colon = item.find(':');
        const std::string keys = item.substr(0, colon);
        const std::int64_t sign = item.at(colon + 1) == '-' ? -1 : 1;
        const std::int64_t diff = sign * static_cast<std::int64_t>(hex(item.substr(colon + 2)));
        std::uint32_t first = hex(keys), last = first, step = 1;
        if (const auto dash = keys.find('-'); dash != std::string::npos) {
            const auto slash = keys.find('/');
            last = hex(keys.substr(dash + 1, slash - dash - 1));
            step = hex(keys.substr(slash + 1));
        }
        for (std::uint32_t k = first; k <= last; k += step) map[k] = {static_cast<char32_t>(k + diff), 0, 0};
    }

    std::map<std::string, std::vector<bool>> sets_;
    std::map<std::string, std::map<std::uint32_t, Mapping>> maps_;
};

}  // namespace quon::test
