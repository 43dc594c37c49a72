// The Debug builders: the one punctuation scheme of every Debug form.
//
// Plain mode writes one line: `Foo { a: 1, b: 2 }`, `Foo(1, 2)`, `[1, 2]`,
// `{1: 2}`. Pretty mode (the formatter's `alternate` flag) writes one entry
// per line, indented four spaces, each followed by a comma. Nested values in
// pretty mode write through a `PadAdapter`, which indents every line they
// produce. Every builder keeps a sticky result: after the first failed write
// nothing more is written and `finish` returns the failure.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/formatter.hpp"
#include "base/fmt/write.hpp"

namespace quon::fmt {

struct PadAdapterState {
    bool on_newline = true;
};

// A sink that writes four spaces before every line written through it.
class PadAdapter final : public Write {
public:
    PadAdapter(Write& output, PadAdapterState& state) : out_(&output), state_(&state) {}
    Result write_str(str text) override;

private:
    Write* out_;
    PadAdapterState* state_;
};

class DebugStruct {
public:
    DebugStruct(Formatter& f, str name);

    DebugStruct& field_erased(str name, const void* value, FmtFn debug);
    template <class T>
    DebugStruct& field(str name, const T& value) {
        return field_erased(name, &value, &erased<T, Debug>);
    }
    Result finish();
    // Ends with ".." to show that fields were left out.
    Result finish_non_exhaustive();

private:
    Formatter* fmt_;
    Result result_;
    bool has_fields_;
};

class DebugTuple {
public:
    DebugTuple(Formatter& f, str name);

    DebugTuple& field_erased(const void* value, FmtFn debug);
    template <class T>
    DebugTuple& field(const T& value) {
        return field_erased(&value, &erased<T, Debug>);
    }
    Result finish();

private:
    Formatter* fmt_;
    Result result_;
    usize fields_;
    bool empty_name_;
};

// The shared core of lists and sets.
class DebugInner {
public:
    explicit DebugInner(Formatter& f, Result opened) : fmt_(&f), result_(opened), has_fields_(false) {}
    void entry(const void* value, FmtFn debug);
    Result finish_with(str close);

private:
    Formatter* fmt_;
    Result result_;
    bool has_fields_;
};

// The entry operations lists and sets share; `Self` is the builder type
// returned for chaining.
template <class Self>
class DebugSequence {
public:
    Self& entry_erased(const void* value, FmtFn debug) {
        inner_.entry(value, debug);
        return static_cast<Self&>(*this);
    }
    template <class T>
    Self& entry(const T& value) {
        return entry_erased(&value, &erased<T, Debug>);
    }
    template <class Sequence>
    Self& entries(const Sequence& items) {
        for (const auto& item : items) entry(item);
        return static_cast<Self&>(*this);
    }

protected:
    DebugSequence(Formatter& f, str open) : inner_(f, f.write_str(open)) {}
    DebugInner inner_;
};

class DebugList : public DebugSequence<DebugList> {
public:
    explicit DebugList(Formatter& f) : DebugSequence(f, "[") {}
    Result finish() { return inner_.finish_with("]"); }
};

class DebugSet : public DebugSequence<DebugSet> {
public:
    explicit DebugSet(Formatter& f) : DebugSequence(f, "{") {}
    Result finish() { return inner_.finish_with("}"); }
};

class DebugMap {
public:
    explicit DebugMap(Formatter& f);

    // Panics with "attempted to begin a new map entry without completing the
    // previous one" when a key is already pending.
    DebugMap& key_erased(const void* key, FmtFn debug);
    // Panics with "attempted to format a map value before its key" when no key is pending.
    DebugMap& value_erased(const void* value, FmtFn debug);
    template <class K>
    DebugMap& key(const K& k) {
        return key_erased(&k, &erased<K, Debug>);
    }
    template <class V>
    DebugMap& value(const V& v) {
        return value_erased(&v, &erased<V, Debug>);
    }
    template <class K, class V>
    DebugMap& entry(const K& k, const V& v) {
        return key(k).value(v);
    }
    // Each item of `pairs` is destructured into a key and a value.
    template <class Pairs>
    DebugMap& entries(const Pairs& pairs) {
        for (const auto& [k, v] : pairs) entry(k, v);
        return *this;
    }
    // Panics with "attempted to finish a map with a partial entry" when a key is pending.
    Result finish();

private:
    Formatter* fmt_;
    Result result_;
    bool has_fields_;
    bool has_key_;
    PadAdapterState state_;
};

inline DebugStruct Formatter::debug_struct(str name) { return DebugStruct(*this, name); }
inline DebugTuple Formatter::debug_tuple(str name) { return DebugTuple(*this, name); }
inline DebugList Formatter::debug_list() { return DebugList(*this); }
inline DebugSet Formatter::debug_set() { return DebugSet(*this); }
inline DebugMap Formatter::debug_map() { return DebugMap(*this); }

}  // namespace quon::fmt
