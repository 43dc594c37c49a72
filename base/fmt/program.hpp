// A compiled template as the engine reads it: one object in read-only data
// holding integers and text only. It has no pointers, so a program that
// links it needs no relocation for it at load time, and the call that uses
// it passes one address.
//
// Layout:
//
//     head | Step[step_count] | Spec[spec_count] | literal text
//
// Step k is placeholder k: the length of the literal text written before it
// (the pieces lie back to back in the text, in order), the slot of the
// argument it formats and the settings (fill, alignment, width, precision,
// flags) that configure the formatter for it. In a program without settings
// every placeholder formats the argument of its own index with default
// settings, the slot and settings fields are unused and there is no settings
// table. The tail is the literal text after the last
// placeholder.
//
// Two encodings, told apart by the head's first byte: the compact one fits
// nearly every template (less than 64 KiB of text, steps and specs, at most
// 255 argument slots and distinct specs, literal counts below 2^32); the
// wide one takes everything else.
#pragma once

#include "base/core/types.hpp"

namespace quon::fmt::tmpl {

enum ProgramFlag : u8 {
    HasSpecs = 1,
    Wide = 2,
};

struct CompactHead {
    u8 flags;  // ProgramFlag bits; the first byte of every head
    u8 slot_count;
    u16 step_count;
    u16 text_offset;  // of the literal text, in bytes from the head
    u16 literal_len;  // of all pieces and the tail
    u16 tail_len;
};

struct WideHead {
    u8 flags;
    u32 slot_count;
    u32 step_count;
    u32 text_offset;
    u32 literal_len;
    u32 tail_len;
};

struct CompactStep {
    u16 piece_len;
    u8 slot;
    u8 spec;
};

struct WideStep {
    u32 piece_len;
    u32 slot;
    u32 spec;
};

// The settings of one placeholder: `align` holds an `AlignSpec`, the tags a
// `CountSpec::Tag`. A count's value is the literal, or the slot of the
// argument holding it.
template <class Count>
struct SpecOf {
    char32_t fill;
    u8 align;
    u8 flags;
    u8 width_tag;
    u8 precision_tag;
    Count width;
    Count precision;
};
using CompactSpec = SpecOf<u32>;
using WideSpec = SpecOf<usize>;

// One encoding: its head, step and settings types.
template <class H, class St, class Sp>
struct Encoding {
    using Head = H;
    using Step = St;
    using Spec = Sp;
};
using Compact = Encoding<CompactHead, CompactStep, CompactSpec>;
using WideEncoding = Encoding<WideHead, WideStep, WideSpec>;

template <class T, usize K>
struct ArrayOf {
    T items[K];
};
template <class T>
struct ArrayOf<T, 0> {};

// The object itself, with exact-size tables (an empty one takes no space).
template <class E, usize Steps, usize Specs, usize TextLen>
struct Program {
    typename E::Head head;
    [[no_unique_address]] ArrayOf<typename E::Step, Steps> steps;
    [[no_unique_address]] ArrayOf<typename E::Spec, Specs> specs;
    [[no_unique_address]] ArrayOf<char, TextLen> text;
};

// Where the tables of a program start. The head is the first member, so a
// program's address is its head's. Steps follow the head directly (its size
// is a multiple of the step's alignment); specs follow the steps at the
// settings' alignment.
template <class E>
constexpr usize steps_offset() {
    static_assert(sizeof(typename E::Head) % alignof(typename E::Step) == 0);
    return sizeof(typename E::Head);
}
template <class E>
constexpr usize specs_offset(usize step_count) {
    using Spec = typename E::Spec;
    const usize steps_end = steps_offset<E>() + sizeof(typename E::Step) * step_count;
    return (steps_end + alignof(Spec) - 1) / alignof(Spec) * alignof(Spec);
}

// Readers of a program given the address of its head.
template <class E>
struct ProgramView {
    const typename E::Head& head;
    const typename E::Step* steps() const {
        return reinterpret_cast<const typename E::Step*>(reinterpret_cast<const u8*>(&head) + steps_offset<E>());
    }
    const typename E::Spec* specs() const {
        return reinterpret_cast<const typename E::Spec*>(reinterpret_cast<const u8*>(&head) +
                                                         specs_offset<E>(head.step_count));
    }
    const char* text() const { return reinterpret_cast<const char*>(&head) + head.text_offset; }
};

// The flags of the program whose head is at `program`.
inline u8 program_flags(const void* program) { return *static_cast<const u8*>(program); }

}  // namespace quon::fmt::tmpl
