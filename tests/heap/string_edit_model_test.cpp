// `String` editing against a model: random edit scripts over texts of 1- to
// 4-byte characters, with the model (a sequence of code points) re-encoded
// and compared after every step. Inserting a piece of the string into itself
// is part of the alphabet, before and after the insertion point, since that
// is where an in-place edit goes wrong.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "heap/string/drain.hpp"
#include "heap/string/string.hpp"
#include "support/long_tests.hpp"

namespace quon {
namespace {

// One character of each encoded length.
constexpr char32_t ALPHABET[] = {U'a', U'z', U'\u00E9', U'\u0416', U'\u20AC', U'\uFFFD', U'\U0001F600', U'\U00010348'};

// Written out by hand so that the expected bytes do not come from the library under test. It does
// not reject surrogates or values above U+10FFFF, so the alphabet must hold only valid characters.
std::string encode(const std::u32string& model) {
    std::string out;
    for (char32_t c : model) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // For U+20AC the three bytes are 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, which is E2 82
            // AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Byte offset of character `index` of the model.
usize byte_offset(const std::u32string& model, usize index) { return encode(model.substr(0, index)).size(); }

std::string text(const String& s) { return std::string(s.data(), s.len()); }

// Applies each random edit to both the string and the model. Positions are drawn as character
// indices and turned into byte offsets through the model, so every offset handed to the string
// falls on a character boundary. The seed fixes the whole script, and adding or reordering draws
// changes every script after that point.
class Script {
public:
    explicit Script(u32 seed) : rng_(seed) {}

    void step() {
        const usize chars = model_.size();
        switch (pick(10)) {
            case 0: {
                const char32_t c = random_char();
                s_.push(c);
                model_.push_back(c);
                break;
            }
            case 1: {
                const std::u32string piece = random_text(pick(5));
                const std::string bytes = encode(piece);
                s_.push_str(str::from_utf8_unchecked(bytes.data(), bytes.size()));
                model_ += piece;
                break;
            }
            case 2: {
                const Option<char32_t> c = s_.pop();
                ASSERT_EQ(c.is_some(), chars > 0);
                // Popping an empty string must give nothing. The guard below also keeps `back` and
                // `pop_back` off an empty model, where they are undefined.
                if (chars > 0) {
                    ASSERT_EQ(c.value(), model_.back());
                    model_.pop_back();
                }
                break;
            }
            case 3: {
                // The extra one lets the insertion point be the end of the string.
                const usize at = pick(chars + 1);
                const char32_t c = random_char();
                s_.insert(byte_offset(model_, at), c);
                model_.insert(at, 1, c);
                break;
            }
            case 4: {
                const usize at = pick(chars + 1);
                const std::u32string piece = random_text(pick(4));
                const std::string bytes = encode(piece);
                s_.insert_str(byte_offset(model_, at), str::from_utf8_unchecked(bytes.data(), bytes.size()));
                model_.insert(at, piece);
                break;
            }
            case 5: {
                // A slice of the string itself, from anywhere relative to the
                // insertion point, inserted without a copy made first.
                const usize from = pick(chars + 1);
                // Gives from <= to <= chars, empty ranges included: with 5 characters and from =
                // 3, the draw is 0 to 2 and `to` is 3 to 5.
                const usize to = from + pick(chars - from + 1);
                const usize at = pick(chars + 1);
                const usize a = byte_offset(model_, from), b = byte_offset(model_, to);
                // The argument points into the buffer being edited, which the insertion may shift
                // or reallocate. Inserting the "ab" of "abc" at 1 must give "aabbc", although
                // opening the gap moves the source's 'b' and leaves its 'a' in place.
                s_.insert_str(byte_offset(model_, at), str::from_utf8_unchecked(s_.data() + a, b - a));
                model_.insert(at, model_.substr(from, to - from));
                break;
            }
            case 6: {
                if (chars == 0) break;
                const usize at = pick(chars);
                ASSERT_EQ(s_.remove(byte_offset(model_, at)), model_[at]);
                model_.erase(at, 1);
                break;
            }
            case 7: {
                const usize keep = pick(chars + 2);  // past the end leaves it alone
                // With 4 characters, keep = 5 asks for one byte past the length, keep = 4 for
                // exactly the length, and neither may change the string. The model is resized only
                // for a smaller keep, because a larger one would pad it with null characters.
                s_.truncate(keep > chars ? s_.len() + 1 : byte_offset(model_, keep));
                if (keep < chars) model_.resize(keep);
                break;
            }
            case 8: {
                const usize from = pick(chars + 1);
                const usize to = from + pick(chars - from + 1);
                std::u32string drained;
                {
                    // The inner block ends the drain before the model is compared, since the
                    // characters not taken are removed only when it is destroyed. The whole range
                    // goes, however many were taken.
                    Drain d = s_.drain(byte_offset(model_, from), byte_offset(model_, to));
                    // Take part of it from each end; the rest goes on drop.
                    for (usize k = pick(3); k > 0; --k) {
                        Option<char32_t> c = d.next();
                        if (c.is_some()) drained.push_back(c.value());
                    }
                    Option<char32_t> back = pick(2) ? d.next_back() : Option<char32_t>(None);
                    const std::u32string expected = model_.substr(from, to - from);
                    ASSERT_EQ(expected.compare(0, drained.size(), drained), 0);
                    if (back.is_some()) {
                        // A character from the back means the front had not used up the range;
                        // without this check, one handed out at both ends would go unnoticed.
                        ASSERT_LT(drained.size(), expected.size());
                        ASSERT_EQ(back.value(), expected.back());
                    }
                }
                model_.erase(from, to - from);
                break;
            }
            default:
                // Clearing is kept rare, about one step in 80, so that texts have time to grow
                // between clears.
                if (pick(8) == 0) {
                    s_.clear();
                    model_.clear();
                }
                break;
        }
        ASSERT_EQ(text(s_), encode(model_));
        ASSERT_LE(s_.len(), s_.capacity());
    }

private:
    // Returns 0 to n - 1, or 0 for n = 0, which avoids a division by zero and draws nothing from
    // the generator.
    usize pick(usize n) { return n == 0 ? 0 : static_cast<usize>(rng_() % n); }
    char32_t random_char() { return ALPHABET[pick(std::size(ALPHABET))]; }
    std::u32string random_text(usize n) {
        std::u32string out;
        for (usize i = 0; i < n; ++i) out.push_back(random_char());
        return out;
    }

    std::mt19937 rng_;
    String s_;
    std::u32string model_;
};

TEST(StringEditModel, RandomScriptsMatchTheModel) {
    const u32 scripts = static_cast<u32>(test::cases(2000, 100000));
    for (u32 seed = 1; seed <= scripts; ++seed) {
        Script script(seed);
        for (int i = 0; i < 100; ++i) {
            script.step();
            // A failed ASSERT returns only from `step`, so the loop has to stop here; otherwise
            // later steps would run on a string and model that already differ. The seed and step
            // reported are enough to replay the failure.
            if (HasFatalFailure()) {
                ADD_FAILURE() << "script " << seed << ", step " << i;
                return;
            }
        }
    }
}

}  // namespace
}  // namespace quon
