// Assertions that panic through the freestanding entry points.
#pragma once

#include "base/fmt/argument.hpp"
#include "base/panicking/entry.hpp"

namespace quon {

// Panics with "assertion failed: `(left == right)`" and both Debug forms
// unless `left == right`.
template <class L, class R>
void assert_eq(const L& left, const R& right, Location loc = Location::caller()) {
    if (!(left == right)) [[unlikely]]
        panicking::assert_eq_failed(&left, &fmt::erased<L, fmt::Debug>, &right, &fmt::erased<R, fmt::Debug>, loc);
}

// Panics with "assertion failed: `(left != right)`" and both Debug forms
// when `left == right`.
template <class L, class R>
void assert_ne(const L& left, const R& right, Location loc = Location::caller()) {
    if (left == right) [[unlikely]]
        panicking::assert_ne_failed(&left, &fmt::erased<L, fmt::Debug>, &right, &fmt::erased<R, fmt::Debug>, loc);
}

}  // namespace quon

// Panics with "assertion failed: " and the condition's text unless it holds.
#define QUON_ASSERT(condition)                                        \
    do {                                                              \
        if (!(condition)) [[unlikely]]                                \
            ::quon::panicking::panic("assertion failed: " #condition); \
    } while (0)

// Panics with a formatted message: QUON_PANIC("bad value {}", v).
#define QUON_PANIC(template_text, ...) \
    ::quon::panicking::panic_fmt(::quon::fmt::format_args<template_text>(__VA_ARGS__))
