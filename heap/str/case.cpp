// The string case conversions.
//
// The result starts with a capacity equal to the input length. Throughout the
// conversion the room left in the buffer is at least the length of the input
// still to convert, so a character whose mapping is no longer than itself
// always fits; only a longer mapping grows the buffer, by the amortised
// policy, to fit that mapping and the rest of the input. Runs of ASCII are
// converted eight bytes at a time; every other character goes through the
// single-character tables, behind a small per-call cache of recent mappings.
#include "heap/str/case.hpp"

#include "base/core/types.hpp"
#include "base/chars/utf8.hpp"
#include "base/fmt/write.hpp"
#include "base/str/utf8_decode.hpp"
#include "base/unicode/conversions.hpp"
#include "base/unicode/properties.hpp"
#include "heap/vec/vec.hpp"

namespace quon::text {

namespace {

constexpr char32_t CAPITAL_SIGMA = 0x3A3;
constexpr char32_t SMALL_SIGMA = 0x3C3;
constexpr char32_t FINAL_SIGMA = 0x3C2;

// The longest UTF-8 form of one mapping: three characters of four bytes.
constexpr usize MAX_MAPPING_BYTES = 12;

constexpr u64 HIGH_BITS = 0x8080808080808080;
constexpr u64 EACH_BYTE = 0x0101010101010101;

// Bit 7 of each byte of `ascii` (eight bytes below 0x80) set where the byte
// lies in [first, last].
constexpr u64 in_range(u64 ascii, u8 first, u8 last) {
    const u64 at_least_first = ascii + EACH_BYTE * (0x80 - first);
    const u64 above_last = ascii + EACH_BYTE * (0x80 - last - 1);
    return (at_least_first ^ above_last) & HIGH_BITS;
}

// The two directions: eight ASCII bytes at once, one ASCII byte, and any
// other character through its table.
struct Lower {
    static constexpr u64 map_ascii_word(u64 ascii) { return ascii | (in_range(ascii, 'A', 'Z') >> 2); }
    static constexpr u8 map_ascii(u8 b) { return static_cast<u32>(b - 'A') < 26 ? static_cast<u8>(b | 0x20) : b; }
    static unicode::CaseMapping map(char32_t c) { return unicode::conversions::to_lower(c); }
};

struct Upper {
    static constexpr u64 map_ascii_word(u64 ascii) { return ascii ^ (in_range(ascii, 'a', 'z') >> 2); }
    static constexpr u8 map_ascii(u8 b) { return static_cast<u32>(b - 'a') < 26 ? static_cast<u8>(b & ~0x20) : b; }
    static unicode::CaseMapping map(char32_t c) { return unicode::conversions::to_upper(c); }
};

// Whether the capital sigma at [at, at + 2) of [begin, end) ends a word: the
// first character before it that is not case-ignorable exists and is cased,
// and the first such character after it is missing or not cased.
bool is_word_final(const u8* begin, const u8* at, const u8* end) {
    const u8* p = at;
    for (;;) {
        if (p == begin) return false;
        const char32_t c = detail::next_code_point_reverse(p);
        if (unicode::case_ignorable::lookup(c)) continue;
        if (!unicode::cased::lookup(c)) return false;
        break;
    }
    for (const u8* q = at + 2; q != end;) {
        const char32_t c = detail::next_code_point(q);
        if (unicode::case_ignorable::lookup(c)) continue;
        return !unicode::cased::lookup(c);
    }
    return true;
}

// Grows `bytes` (holding `len` bytes) so that `n` more fit, by the amortised
// policy. Out of line and cold: only a mapping longer than its character
// calls it.
[[gnu::noinline, gnu::cold]] void grow(Vec<u8>& bytes, usize len, usize n) {
    bytes.set_len(len);
    bytes.reserve(n);
}

// Appends bytes to a string's buffer through a raw cursor; the length is
// written back once at the end.
class Output {
public:
    explicit Output(Vec<u8>& bytes) : bytes_(bytes), dst_(bytes.data()), len_(0), cap_(bytes.capacity()) {}

    usize room() const { return cap_ - len_; }

    // Room for `n` more bytes.
    void ensure(usize n) {
        if (room() >= n) [[likely]]
            return;
        grow(bytes_, len_, n);
        dst_ = bytes_.data();
        cap_ = bytes_.capacity();
    }
    u8* cursor() { return dst_ + len_; }
    void advance(usize n) { len_ += n; }
    void push_char(char32_t c) { len_ += fmt::encode_utf8(c, reinterpret_cast<char*>(dst_ + len_)); }
    void finish() { bytes_.set_len(len_); }

private:
    Vec<u8>& bytes_;
    u8* dst_;
    usize len_;
    usize cap_;
};

// The UTF-8 form of one mapping (at most MAX_MAPPING_BYTES bytes), and by how
// many bytes it is longer than the character it maps (0 when it is not).
struct EncodedMapping {
    u16 len;
    u16 longer;
    u8 bytes[MAX_MAPPING_BYTES];
};

inline void encode_mapping(char32_t c, const unicode::CaseMapping& m, EncodedMapping& out) {
    mem::fill(out.bytes, 0, MAX_MAPPING_BYTES);  // all of it is copied out, whatever the length
    char* dst = reinterpret_cast<char*>(out.bytes);
    usize n = fmt::encode_utf8(m.chars[0], dst);
    if (m.chars[1] != 0) {
        n += fmt::encode_utf8(m.chars[1], dst + n);
        if (m.chars[2] != 0) n += fmt::encode_utf8(m.chars[2], dst + n);
    }
    const usize own = chars::len_utf8(c);
    out.len = static_cast<u16>(n);
    out.longer = static_cast<u16>(n > own ? n - own : 0);
}

// Copies `n` bytes, 1 to MAX_MAPPING_BYTES, in two or three fixed-size moves
// that overlap where `n` is not their sum. The ranges do not overlap.
inline void copy_short(u8* dst, const u8* src, usize n) {
    if (n > 8) {
        mem::copy(dst, src, 8);
        mem::copy(dst + n - 4, src + n - 4, 4);
    } else if (n >= 4) {
        mem::copy(dst, src, 4);
        mem::copy(dst + n - 4, src + n - 4, 4);
    } else {
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    }
}

// The encoded mappings of recent characters, so that the letters of a text,
// which repeat, are looked up in the tables about once per call.
// Direct-mapped by the low bits of the character, it lives on the caller's
// stack; it is set up only after the first few characters outside ASCII, so
// that short texts do not pay for clearing it.
template <class Case>
class MappingCache {
public:
    const EncodedMapping& get(char32_t c) {
        if (lookups_ < WARM_UP) [[unlikely]] {
            if (++lookups_ == WARM_UP) {
                for (Entry& e : entries_) e.key = INVALID;
            }
            encode_mapping(c, Case::map(c), scratch_);
            return scratch_;
        }
        Entry& e = entries_[static_cast<u32>(c) % SLOTS];
        if (e.key != static_cast<u32>(c)) {
            encode_mapping(c, Case::map(c), e.mapping);
            e.key = static_cast<u32>(c);
        }
        return e.mapping;
    }

private:
    static constexpr usize SLOTS = 256;
    static constexpr u32 WARM_UP = 16;          // characters mapped before the cache is cleared
    static constexpr u32 INVALID = 0xFFFFFFFF;  // no character has this value

    struct Entry {
        u32 key;
        EncodedMapping mapping;
    };

    u32 lookups_ = 0;
    EncodedMapping scratch_;
    Entry entries_[SLOTS];  // valid once `lookups_` reaches WARM_UP
};

// Converts the character that starts at `p` (not ASCII) and moves `p` past
// it. `room()` is at least `end - p` before and after. Where `Whole` is set,
// at least MAX_MAPPING_BYTES of input are left, hence as much room, and the
// mapping is copied whole (only `len` bytes count).
template <class Case, bool FinalSigma, bool Whole>
inline void convert_char(const u8* begin, const u8*& p, const u8* end, Output& o, MappingCache<Case>& cache) {
    const u8* at = p;
    const char32_t c = detail::next_code_point(p);
    if (FinalSigma && c == CAPITAL_SIGMA) {  // both sigmas take two bytes, as the capital does
        o.push_char(is_word_final(begin, at, end) ? FINAL_SIGMA : SMALL_SIGMA);
        return;
    }
    const EncodedMapping& m = cache.get(c);
    if (m.longer != 0) [[unlikely]]
        o.ensure(m.len + static_cast<usize>(end - p));
    if (Whole)
        mem::copy(o.cursor(), m.bytes, MAX_MAPPING_BYTES);
    else
        copy_short(o.cursor(), m.bytes, m.len);
    o.advance(m.len);
}

template <class Case, bool FinalSigma>
String convert(str s) {
    String out = String::with_capacity(s.len());
    Output o(out.as_mut_vec());
    MappingCache<Case> cache;
    const u8* const begin = s.bytes();
    const u8* const end = begin + s.len();
    const u8* p = begin;
    while (end - p >= static_cast<isize>(MAX_MAPPING_BYTES)) {
        u64 w;
        mem::copy(&w, p, 8);
        if ((w & HIGH_BITS) == 0) {
            w = Case::map_ascii_word(w);
            mem::copy(o.cursor(), &w, 8);
            o.advance(8);
            p += 8;
        } else if (*p < 0x80) {
            *o.cursor() = Case::map_ascii(*p++);
            o.advance(1);
        } else {
            convert_char<Case, FinalSigma, true>(begin, p, end, o, cache);
        }
    }
    while (p != end) {
        if (*p < 0x80) {
            *o.cursor() = Case::map_ascii(*p++);
            o.advance(1);
        } else {
            convert_char<Case, FinalSigma, false>(begin, p, end, o, cache);
        }
    }
    o.finish();
    return out;
}

}  // namespace

String to_lowercase(str s) { return convert<Lower, true>(s); }
String to_uppercase(str s) { return convert<Upper, false>(s); }

}  // namespace quon::text
