/*
 * Formats a symbol by settling one text view for its name, then feeding the known fields to a
 * struct builder.
 */
#include "hosted/symbolize/symbol_debug.hpp"

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "heap/string/cow.hpp"
#include "heap/string/string.hpp"

namespace quon::fmt {

Result Impl<symbolize::Symbol, Debug>::fmt(const symbolize::Symbol& s, Formatter& f) {
    DebugStruct d = f.debug_struct("Symbol");
    // The name as text: the demangled form, else the bytes with each broken
    // sequence as U+FFFD.
    Option<symbolize::SymbolName> name = s.symbol_name();
    // Declared outside the branches because `shown` may borrow its text, which must outlive the
    // `field` call below.
    Option<Cow<str>> lossy = None;
    Option<str> shown = None;
    if (name.is_some() && name.value().demangled.is_some()) {
        const Slice<const u8> t = name.value().demangled_text(true);
        shown = Some(str::from_utf8_unchecked(t.data(), t.len()));
    } else if (name.is_some()) {
        lossy = Some(String::from_utf8_lossy(name.value().bytes));
        shown = Some(lossy.value().as_str());
    }
    if (shown.is_some()) d.field("name", shown.value());
    // The pointer type makes the address print as hexadecimal with 0x; it is never dereferenced.
    d.field("addr", reinterpret_cast<const void*>(static_cast<usize>(s.addr)));
    if (s.lineno.is_some()) d.field("lineno", s.lineno.value());
    return d.finish();
}

}  // namespace quon::fmt
