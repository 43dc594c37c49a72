// Comparisons of the component walk and the Debug forms of its types.
#include "hosted/path/components.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"
#include "hosted/path/path.hpp"

namespace quon::path {

std::strong_ordering operator<=>(const Prefix& a, const Prefix& b) {
    if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
    // The fields a kind does not use are empty in both.
    if (const std::strong_ordering c = a.first_ <=> b.first_; c != 0) return c;
    if (const std::strong_ordering c = a.second_ <=> b.second_; c != 0) return c;
    return a.disk_ <=> b.disk_;
}

namespace {

using Step = Components::Step;
using StepKind = Components::StepKind;

// Loads in big-endian order, so that integer order is byte order.
inline u64 load_be64(const u8* p) {
    u64 w;
    __builtin_memcpy(&w, p, 8);
    return __builtin_bswap64(w);
}
inline u64 load_be32(const u8* p) {
    u32 w;
    __builtin_memcpy(&w, p, 4);
    return __builtin_bswap32(w);
}
inline u64 load_be16(const u8* p) {
    u16 w;
    __builtin_memcpy(&w, p, 2);
    return __builtin_bswap16(w);
}

// Byte order of the first n bytes of p and q. Whole words from the front,
// then one word ending at the last byte: where it overlaps bytes already
// found equal it cannot change the outcome. Below eight bytes, the first and
// the last four (or two) bytes, overlapping likewise, form one key.
[[gnu::always_inline]] inline std::strong_ordering compare_prefix(const u8* p, const u8* q, usize n) {
    if (n >= 8) {
        for (usize i = 0; i + 8 < n; i += 8) {
            const u64 x = load_be64(p + i), y = load_be64(q + i);
            if (x != y) return x <=> y;
        }
        return load_be64(p + n - 8) <=> load_be64(q + n - 8);
    }
    if (n >= 4) {
        const u64 x = load_be32(p) << 32 | load_be32(p + n - 4);
        const u64 y = load_be32(q) << 32 | load_be32(q + n - 4);
        return x <=> y;
    }
    if (n >= 2) {
        const u64 x = load_be16(p) << 16 | load_be16(p + n - 2);
        const u64 y = load_be16(q) << 16 | load_be16(q + n - 2);
        return x <=> y;
    }
    if (n == 1) return p[0] <=> q[0];
    return std::strong_ordering::equal;
}

// Normal texts: the common length by byte values, then the shorter first.
[[gnu::always_inline]] inline std::strong_ordering compare_texts(const Step& a, const Step& b) {
    const usize n = a.len < b.len ? a.len : b.len;
    if (const std::strong_ordering c = compare_prefix(a.bytes, b.bytes, n); c != 0) return c;
    return a.len <=> b.len;
}

[[gnu::always_inline]] inline bool same_text(const Step& a, const Step& b) {
    return a.len == b.len && compare_prefix(a.bytes, b.bytes, a.len) == 0;
}

}  // namespace

[[gnu::always_inline]] inline Components::Match Components::take_normal(const u8* text, usize n) {
    if (front_ != State::Body) return Match::Unknown;
    // Pieces that vanish come first: separators and `.` pieces.
    for (;;) {
        if (len_ == 0) return Match::Differs;
        if (is_sep_byte(path_[0])) {
            consume_front(1);
        } else if (path_[0] == '.' && (len_ == 1 || is_sep_byte(path_[1]))) {
            consume_front(len_ == 1 ? 1 : 2);
        } else {
            break;
        }
    }
    // The text holds no separator, so equal bytes end the piece exactly
    // where a separator or the end follows them.
    if (len_ < n || (len_ > n && !is_sep_byte(path_[n]))) return Match::Differs;
    if (compare_prefix(path_, text, n) != 0) return Match::Differs;
    consume_front(len_ == n ? n : n + 1);
    return Match::Taken;
}

// Component by component, with no shortcut over the bytes: `a/./b` and `a/b`
// differ as bytes but not as paths. A Normal component of one side is
// matched against the other side's bytes directly; only a mismatch or a
// component of another kind makes the other side parse its own.
bool operator==(const Components& a, const Components& b) {
    Components x = a, y = b;
    for (;;) {
        const Step s = x.step_front();
        if (s.kind == StepKind::Normal) {
            const Components::Match m = y.take_normal(s.bytes, s.len);
            if (m == Components::Match::Taken) continue;
            if (m == Components::Match::Differs) return false;
        }
        const Step t = y.step_front();
        if (s.kind != t.kind) return false;
        if (s.kind == StepKind::End) return true;
        if (s.kind == StepKind::Normal && !same_text(s, t)) return false;
    }
}

std::strong_ordering operator<=>(const Components& a, const Components& b) {
    Components x = a, y = b;
    for (;;) {
        const Step s = x.step_front();
        if (s.kind == StepKind::Normal && y.take_normal(s.bytes, s.len) == Components::Match::Taken) continue;
        const Step t = y.step_front();
        if (s.kind != t.kind) return s.kind <=> t.kind;
        if (s.kind == StepKind::End) return std::strong_ordering::equal;
        if (s.kind == StepKind::Normal) {
            if (const std::strong_ordering c = compare_texts(s, t); c != 0) return c;
        }
    }
}

}  // namespace quon::path

namespace quon::fmt {

Result Impl<path::Prefix, Debug>::fmt(const path::Prefix& p, Formatter& f) {
    using Kind = path::Prefix::Kind;
    const ffi::OsStr first = p.first(), second = p.second();
    const u8 disk = p.disk_letter();
    switch (p.kind()) {
        case Kind::Verbatim: return f.debug_tuple("Verbatim").field(first).finish();
        case Kind::VerbatimUNC: return f.debug_tuple("VerbatimUNC").field(first).field(second).finish();
        case Kind::VerbatimDisk: return f.debug_tuple("VerbatimDisk").field(disk).finish();
        case Kind::DeviceNS: return f.debug_tuple("DeviceNS").field(first).finish();
        case Kind::UNC: return f.debug_tuple("UNC").field(first).field(second).finish();
        case Kind::Disk: return f.debug_tuple("Disk").field(disk).finish();
    }
    __builtin_unreachable();
}

Result Impl<path::PrefixComponent, Debug>::fmt(const path::PrefixComponent& p, Formatter& f) {
    return f.debug_struct("PrefixComponent").field("raw", p.raw).field("parsed", p.parsed).finish();
}

Result Impl<path::Component, Debug>::fmt(const path::Component& c, Formatter& f) {
    using Kind = path::Component::Kind;
    switch (c.kind()) {
        case Kind::Prefix: return f.debug_tuple("Prefix").field(c.prefix_component()).finish();
        case Kind::RootDir: return f.write_str("RootDir");
        case Kind::CurDir: return f.write_str("CurDir");
        case Kind::ParentDir: return f.write_str("ParentDir");
        case Kind::Normal: {
            const ffi::OsStr name = c.name();
            return f.debug_tuple("Normal").field(name).finish();
        }
    }
    __builtin_unreachable();
}

Result Impl<path::State, Debug>::fmt(const path::State& s, Formatter& f) {
    constexpr str NAMES[] = {"Prefix", "StartDir", "Body", "Done"};
    return f.write_str(NAMES[static_cast<usize>(s)]);
}

namespace {

// The components a walk has still to yield, as a list.
struct RemainingComponents {
    path::Components components;
};
struct RemainingTexts {
    path::Iter iter;
};

}  // namespace

template <>
struct Impl<RemainingComponents, Debug> {
    static Result fmt(const RemainingComponents& r, Formatter& f) {
        DebugList list = f.debug_list();
        path::Components c = r.components;
        for (Option<path::Component> x = c.next(); x.is_some(); x = c.next()) list.entry(x.value());
        return list.finish();
    }
};
template <>
struct Impl<RemainingTexts, Debug> {
    static Result fmt(const RemainingTexts& r, Formatter& f) {
        DebugList list = f.debug_list();
        path::Iter it = r.iter;
        for (Option<ffi::OsStr> x = it.next(); x.is_some(); x = it.next()) list.entry(x.value());
        return list.finish();
    }
};

Result Impl<path::Components, Debug>::fmt(const path::Components& c, Formatter& f) {
    const RemainingComponents rest{c};
    return f.debug_tuple("Components").field(rest).finish();
}

Result Impl<path::Iter, Debug>::fmt(const path::Iter& it, Formatter& f) {
    const RemainingTexts rest{it};
    return f.debug_tuple("Iter").field(rest).finish();
}

}  // namespace quon::fmt
