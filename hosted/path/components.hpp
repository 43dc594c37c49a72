// The component parser every path operation is defined through.
//
// A path is a sequence of components separated by `/`. `Components` walks
// them from either end, on the path's own bytes, allocating nothing:
//   - empty pieces (repeated or trailing separators) and `.` pieces vanish;
//   - a leading `/`, or several, is one `RootDir`;
//   - a leading `.` in a path without a root is the only `CurDir` ever yielded;
//   - `..` is `ParentDir` and is never resolved; anything else is `Normal`.
//
// Include "hosted/path/path.hpp", which completes `Path` and with it
// `as_path`.
#pragma once

#include <compare>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/cursor.hpp"
#include "base/option/option.hpp"
#include "base/panicking/entry.hpp"
#include "base/slice/internal/block16.hpp"
#include "base/slice/slice.hpp"
#include "hosted/ffi/os_str.hpp"

namespace quon::path {

class Path;

// The separator of this platform.
inline constexpr char32_t MAIN_SEPARATOR = U'/';

constexpr bool is_separator(char32_t c) { return c == U'/'; }
constexpr bool is_sep_byte(u8 b) { return b == '/'; }

// The prefix kinds of platforms whose paths can begin with a drive or a
// share. On this platform no path has a prefix: the kinds exist for their
// comparisons and Debug forms only, and nothing parses them.
class Prefix {
public:
    enum class Kind : u8 { Verbatim, VerbatimUNC, VerbatimDisk, DeviceNS, UNC, Disk };

    static Prefix verbatim(ffi::OsStr s) { return Prefix(Kind::Verbatim, s, {}, 0); }
    static Prefix verbatim_unc(ffi::OsStr server, ffi::OsStr share) {
        return Prefix(Kind::VerbatimUNC, server, share, 0);
    }
    static Prefix verbatim_disk(u8 disk) { return Prefix(Kind::VerbatimDisk, {}, {}, disk); }
    static Prefix device_ns(ffi::OsStr s) { return Prefix(Kind::DeviceNS, s, {}, 0); }
    static Prefix unc(ffi::OsStr server, ffi::OsStr share) { return Prefix(Kind::UNC, server, share, 0); }
    static Prefix disk(u8 disk) { return Prefix(Kind::Disk, {}, {}, disk); }

    Kind kind() const { return kind_; }
    // The texts of Verbatim, DeviceNS (first) and the two UNC forms (both).
    ffi::OsStr first() const { return first_; }
    ffi::OsStr second() const { return second_; }
    // The drive letter of the two disk forms.
    u8 disk_letter() const { return disk_; }
    bool is_verbatim() const {
        return kind_ == Kind::Verbatim || kind_ == Kind::VerbatimUNC || kind_ == Kind::VerbatimDisk;
    }

    // By kind in declaration order, then by the data.
    friend bool operator==(const Prefix& a, const Prefix& b) { return (a <=> b) == 0; }
    friend std::strong_ordering operator<=>(const Prefix& a, const Prefix& b);

private:
    Prefix(Kind kind, ffi::OsStr first, ffi::OsStr second, u8 disk)
        : kind_(kind), disk_(disk), first_(first), second_(second) {}

    Kind kind_;
    u8 disk_;
    ffi::OsStr first_;
    ffi::OsStr second_;
};

// A prefix as it appears in a path: its text and its parse. Two compare by
// the parse only.
struct PrefixComponent {
    ffi::OsStr raw;
    Prefix parsed;

    ffi::OsStr as_os_str() const { return raw; }
    Prefix kind() const { return parsed; }

    friend bool operator==(const PrefixComponent& a, const PrefixComponent& b) { return a.parsed == b.parsed; }
    friend std::strong_ordering operator<=>(const PrefixComponent& a, const PrefixComponent& b) {
        return a.parsed <=> b.parsed;
    }
};

// One component. The kinds are declared in comparison order.
class Component {
public:
    enum class Kind : u8 { Prefix, RootDir, CurDir, ParentDir, Normal };

    static Component prefix(PrefixComponent p) { return Component(p); }
    static Component root_dir() { return Component(Kind::RootDir); }
    static Component cur_dir() { return Component(Kind::CurDir); }
    static Component parent_dir() { return Component(Kind::ParentDir); }
    static Component normal(ffi::OsStr name) { return Component(name); }

    Kind kind() const { return kind_; }
    // The text of a Normal component.
    ffi::OsStr name() const { return normal_; }
    // The prefix of a Prefix component.
    const PrefixComponent& prefix_component() const { return prefix_; }

    // "/" for RootDir, "." for CurDir, ".." for ParentDir, the text of Normal,
    // the raw text of Prefix.
    ffi::OsStr as_os_str() const {
        switch (kind_) {
            case Kind::Prefix: return prefix_.raw;
            case Kind::RootDir: return ffi::OsStr("/");
            case Kind::CurDir: return ffi::OsStr(".");
            case Kind::ParentDir: return ffi::OsStr("..");
            case Kind::Normal: break;
        }
        return normal_;
    }

    // Same kind and, for Normal, the same bytes (for Prefix, the same parse).
    friend bool operator==(const Component& a, const Component& b) {
        if (a.kind_ != b.kind_) return false;
        if (a.kind_ == Kind::Normal) return a.normal_ == b.normal_;
        if (a.kind_ == Kind::Prefix) return a.prefix_ == b.prefix_;
        return true;
    }
    // Kind first, then Normal texts by bytes (the shorter first on a tie).
    friend std::strong_ordering operator<=>(const Component& a, const Component& b) {
        if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
        if (a.kind_ == Kind::Normal) return a.normal_ <=> b.normal_;
        if (a.kind_ == Kind::Prefix) return a.prefix_ <=> b.prefix_;
        return std::strong_ordering::equal;
    }

private:
    explicit Component(Kind kind) : kind_(kind), normal_() {}
    explicit Component(ffi::OsStr name) : kind_(Kind::Normal), normal_(name) {}
    explicit Component(PrefixComponent p) : kind_(Kind::Prefix), prefix_(p) {}

    Kind kind_;
    union {
        ffi::OsStr normal_;        // Normal
        PrefixComponent prefix_;  // Prefix
    };
};

// How far a walk has come from one end. Ordered: the front moves up through
// the states, the back moves down, and they have crossed when front > back.
enum class State : u8 { Prefix = 0, StartDir = 1, Body = 2, Done = 3 };

// The components of a path, from both ends. A cheap value: copies iterate
// independently.
class Components {
public:
    explicit Components(Slice<const u8> path)
        : path_(path.data()),
          len_(path.len()),
          prefix_(None),
          has_physical_root_(path.len() != 0 && is_sep_byte(path.data()[0])),
          front_(State::Prefix),
          back_(State::Body) {}

    // The next component from the front; none when the ends have met.
    Option<Component> next() { return step_front().component(); }

    // A component as the walk finds it, before it becomes a `Component`
    // (prefixes never occur). The kinds are in comparison order, with the
    // end of the walk first: a sequence that ends first is smaller.
    enum class StepKind : u8 { End, RootDir, CurDir, ParentDir, Normal };
    struct Step {
        StepKind kind;
        const u8* bytes;  // the text of a Normal component
        usize len;

        Option<Component> component() const {
            switch (kind) {
                case StepKind::End: return None;
                case StepKind::RootDir: return Some(Component::root_dir());
                case StepKind::CurDir: return Some(Component::cur_dir());
                case StepKind::ParentDir: return Some(Component::parent_dir());
                case StepKind::Normal: break;
            }
            return Some(Component::normal(ffi::OsStr::from_bytes(Slice<const u8>(bytes, len))));
        }
    };

    // The front step. Inside the body only pieces remain to be parsed;
    // everything else takes the state walk. While the front is in the body
    // and bytes remain, the back is in the body too: the back leaves it only
    // when no bytes are left past the root and leading `.`, and the front's
    // own entry into the body consumes those.
    Step step_front() {
        if (front_ == State::Body) [[likely]] {
            while (len_ != 0) {
                const Piece piece = parse_next_component();
                consume_front(piece.size);
                if (piece.kind != PieceKind::Vanishes) return piece.step();
            }
        }
        return step_front_states();
    }

    // The next component from the back; none when the ends have met.
    Option<Component> next_back() {
        while (!finished()) {
            switch (back_) {
                case State::Body:
                    if (len_ > len_before_body()) {
                        const Piece piece = parse_next_component_back();
                        len_ -= piece.size;
                        if (piece.kind != PieceKind::Vanishes) return Some(piece.component());
                    } else {
                        back_ = State::StartDir;
                    }
                    break;
                case State::StartDir:
                    back_ = State::Prefix;
                    if (has_physical_root_) {
                        len_ -= 1;
                        return Some(Component::root_dir());
                    }
                    if (include_cur_dir()) {
                        len_ -= 1;
                        return Some(Component::cur_dir());
                    }
                    break;
                case State::Prefix:
                    back_ = State::Done;
                    return None;
                case State::Done:
                    panicking::panic("internal error: entered unreachable code");
            }
        }
        return None;
    }

    // The path of the components not yet yielded, with the pieces that would
    // vanish trimmed from the ends still in the body: `a/b/./` gives `a/b`.
    Path as_path() const;

    // The unconsumed bytes, untrimmed.
    Slice<const u8> remaining_bytes() const { return Slice<const u8>(path_, len_); }
    const Option<Prefix>& prefix() const { return prefix_; }
    bool has_physical_root() const { return has_physical_root_; }
    State front() const { return front_; }
    State back() const { return back_; }

    // Range-for and the standard algorithms: `for (Component c : path.components())`.
    using Cursor = iter::Cursor<Components, Component>;
    Cursor begin() { return Cursor(*this); }
    static Cursor end() { return Cursor(); }

    // Equal when they yield equal components; ordered by the component
    // sequences, a sequence that ends first being smaller. Walks copies.
    friend bool operator==(const Components& a, const Components& b);
    friend std::strong_ordering operator<=>(const Components& a, const Components& b);

private:
    // Whether the next component from the front is the Normal component with
    // the text [text, text + n): found and taken, certainly not (nothing
    // taken but pieces that vanish), or unknown because the front is not in
    // the body yet. Lets a comparison match a component without searching
    // for its end.
    enum class Match : u8 { Taken, Differs, Unknown };
    Match take_normal(const u8* text, usize n);

    // The front step through every state.
    Step step_front_states() {
        while (!finished()) {
            switch (front_) {
                case State::Prefix:
                    front_ = State::StartDir;
                    break;
                case State::StartDir:
                    front_ = State::Body;
                    if (has_physical_root_) {
                        consume_front(1);
                        return Step{StepKind::RootDir, nullptr, 0};
                    }
                    if (include_cur_dir()) {
                        consume_front(1);
                        return Step{StepKind::CurDir, nullptr, 0};
                    }
                    break;
                case State::Body:
                    if (len_ != 0) {
                        const Piece piece = parse_next_component();
                        consume_front(piece.size);
                        if (piece.kind != PieceKind::Vanishes) return piece.step();
                    } else {
                        front_ = State::Done;
                    }
                    break;
                case State::Done:
                    panicking::panic("internal error: entered unreachable code");
            }
        }
        return Step{StepKind::End, nullptr, 0};
    }

    enum class PieceKind : u8 { Vanishes, ParentDir, Normal };
    // A piece between separators and the bytes it takes with its separator.
    struct Piece {
        usize size;
        PieceKind kind;
        const u8* bytes;
        usize len;

        Component component() const {
            if (kind == PieceKind::ParentDir) return Component::parent_dir();
            return Component::normal(ffi::OsStr::from_bytes(Slice<const u8>(bytes, len)));
        }
        Step step() const {
            return Step{kind == PieceKind::ParentDir ? StepKind::ParentDir : StepKind::Normal, bytes, len};
        }
    };

    bool finished() const { return front_ == State::Done || back_ == State::Done || front_ > back_; }

    bool has_root() const { return has_physical_root_; }

    // True when the path has no root and its unconsumed bytes are `.` or
    // begin with `./`.
    bool include_cur_dir() const {
        if (has_root()) return false;
        if (len_ == 0 || path_[0] != '.') return false;
        return len_ == 1 || is_sep_byte(path_[1]);
    }

    // The unconsumed bytes at the start that belong to the root or the
    // leading `.`: they are yielded by the StartDir states, not the body.
    usize len_before_body() const {
        if (front_ > State::StartDir) return 0;
        const usize root = has_physical_root_ ? 1 : 0;
        const usize cur_dir = include_cur_dir() ? 1 : 0;
        return root + cur_dir;
    }

    static Piece parse_single_component(usize size, const u8* bytes, usize len) {
        PieceKind kind = PieceKind::Normal;
        if (len == 0 || (len == 1 && bytes[0] == '.')) {
            kind = PieceKind::Vanishes;
        } else if (len == 2 && bytes[0] == '.' && bytes[1] == '.') {
            kind = PieceKind::ParentDir;
        }
        return Piece{size, kind, bytes, len};
    }

    // The piece at the front: up to the first separator, which it takes along.
    Piece parse_next_component() const {
        const usize len = first_separator(path_, len_);
        if (len == len_) return parse_single_component(len_, path_, len_);
        return parse_single_component(len + 1, path_, len);
    }

    // The piece at the back: after the last separator at or after the body's
    // start, which it takes along.
    Piece parse_next_component_back() const {
        const usize start = len_before_body();
        const usize after = after_last_separator(path_ + start, len_ - start);
        if (after == 0) return parse_single_component(len_ - start, path_ + start, len_ - start);
        const usize i = start + after;
        return parse_single_component(len_ - i + 1, path_ + i, len_ - i);
    }

    // The separator searches: sixteen bytes at a time while that many
    // remain, then eight, then single bytes; never a byte outside the range.
    // In a word, a lane is flagged exactly when its byte is `/`: the sum in
    // `separator_lanes` never carries out of a lane, so the lowest or highest
    // flagged lane is the answer in either direction.
    static u64 load_word(const u8* p) {
        u64 w;
        __builtin_memcpy(&w, p, sizeof w);
        return w;
    }
    static u64 separator_lanes(u64 w) {
        constexpr u64 LOW7 = 0x7F7F7F7F7F7F7F7F;
        const u64 x = w ^ 0x2F2F2F2F2F2F2F2F;  // a separator lane becomes 0
        return ~(((x & LOW7) + LOW7) | x) & ~LOW7;
    }
    // The index of the first `/` in [p, p + n), or n.
    static usize first_separator(const u8* p, usize n) {
        using slice::internal::Block16;
        usize i = 0;
        if (n >= 16) {
            const Block16 sep = Block16::splat('/');
            for (; i + 16 <= n; i += 16) {
                const u32 mask = Block16::load(p + i).eq_mask(sep);
                if (mask != 0) return i + static_cast<usize>(__builtin_ctz(mask));
            }
        }
        if (i + 8 <= n) {
            const u64 lanes = separator_lanes(load_word(p + i));
            if (lanes != 0) return i + static_cast<usize>(__builtin_ctzll(lanes)) / 8;
            i += 8;
        }
        for (; i < n; ++i)
            if (is_sep_byte(p[i])) return i;
        return n;
    }
    // One past the index of the last `/` in [p, p + n), or 0.
    static usize after_last_separator(const u8* p, usize n) {
        using slice::internal::Block16;
        usize i = n;
        if (i >= 16) {
            const Block16 sep = Block16::splat('/');
            for (; i >= 16; i -= 16) {
                const u32 mask = Block16::load(p + i - 16).eq_mask(sep);
                if (mask != 0) return i - 16 + 32 - static_cast<usize>(__builtin_clz(mask));
            }
        }
        if (i >= 8) {
            const u64 lanes = separator_lanes(load_word(p + i - 8));
            if (lanes != 0) return i - static_cast<usize>(__builtin_clzll(lanes)) / 8;
            i -= 8;
        }
        for (; i > 0; --i)
            if (is_sep_byte(p[i - 1])) return i;
        return 0;
    }

    void consume_front(usize n) {
        path_ += n;
        len_ -= n;
    }

    // Drops vanishing pieces from the front, up to the first real one.
    void trim_left() {
        while (len_ != 0) {
            const Piece piece = parse_next_component();
            if (piece.kind != PieceKind::Vanishes) return;
            consume_front(piece.size);
        }
    }
    // Drops vanishing pieces from the back while bytes remain past the root
    // and leading `.`.
    void trim_right() {
        while (len_ > len_before_body()) {
            const Piece piece = parse_next_component_back();
            if (piece.kind != PieceKind::Vanishes) return;
            len_ -= piece.size;
        }
    }

    // Fields in this order: the unconsumed bytes [path_, path_ + len_), the
    // prefix (always none on this platform), whether the path begins with a
    // separator, and the states of the two ends.
    const u8* path_;
    usize len_;
    Option<Prefix> prefix_;
    bool has_physical_root_;
    State front_;
    State back_;
};

// The components as OS strings (`Component::as_os_str`), from both ends.
class Iter {
public:
    explicit Iter(Components inner) : inner_(inner) {}

    Option<ffi::OsStr> next() {
        const Components::Step s = inner_.step_front();
        switch (s.kind) {
            case Components::StepKind::End: return None;
            case Components::StepKind::RootDir: return Some(ffi::OsStr("/"));
            case Components::StepKind::CurDir: return Some(ffi::OsStr("."));
            case Components::StepKind::ParentDir: return Some(ffi::OsStr(".."));
            case Components::StepKind::Normal: break;
        }
        return Some(ffi::OsStr::from_bytes(Slice<const u8>(s.bytes, s.len)));
    }
    Option<ffi::OsStr> next_back() {
        Option<Component> c = inner_.next_back();
        if (c.is_none()) return None;
        return Some(c.value().as_os_str());
    }
    Path as_path() const;
    const Components& components() const { return inner_; }

    using Cursor = iter::Cursor<Iter, ffi::OsStr>;
    Cursor begin() { return Cursor(*this); }
    static Cursor end() { return Cursor(); }

private:
    Components inner_;
};

// A range-for cursor that carries its own walk, for ranges that are views
// (`for (ffi::OsStr s : path)`).
using IterCursor = iter::OwningCursor<Iter, ffi::OsStr>;

}  // namespace quon::path

namespace quon::fmt {

// Verbatim("..") VerbatimUNC("..", "..") VerbatimDisk(67) DeviceNS("..")
// UNC("..", "..") Disk(67), texts in the byte-string form.
template <>
struct Impl<path::Prefix, Debug> {
    static Result fmt(const path::Prefix& p, Formatter& f);
};
// PrefixComponent { raw: "..", parsed: Disk(67) }
template <>
struct Impl<path::PrefixComponent, Debug> {
    static Result fmt(const path::PrefixComponent& p, Formatter& f);
};
// RootDir, CurDir, ParentDir, Normal("a"), Prefix(PrefixComponent { .. })
template <>
struct Impl<path::Component, Debug> {
    static Result fmt(const path::Component& c, Formatter& f);
};
// Prefix, StartDir, Body, Done
template <>
struct Impl<path::State, Debug> {
    static Result fmt(const path::State& s, Formatter& f);
};
// Components([RootDir, Normal("a")]): the components not yet yielded.
template <>
struct Impl<path::Components, Debug> {
    static Result fmt(const path::Components& c, Formatter& f);
};
// Iter(["/", "a"]): the texts of the components not yet yielded.
template <>
struct Impl<path::Iter, Debug> {
    static Result fmt(const path::Iter& it, Formatter& f);
};

}  // namespace quon::fmt
