/*
 * Pairs a symbol's raw bytes with their demangled text, which stays None when either side is not
 * UTF-8 or the demangler refuses.
 */
#include "hosted/symbolize/demangle.hpp"

#include "base/str/validation.hpp"
#include "hosted/sys/unix/calls/demangle.hpp"

namespace quon::symbolize {

SymbolName SymbolName::new_(Slice<const u8> bytes) {
    SymbolName n{bytes, None};
    if (text::from_utf8(bytes).is_err()) return n;
    // One extra byte for the terminating 0 the C-string argument needs.
    Vec<u8> name = Vec<u8>::with_capacity(bytes.len() + 1);
    name.extend_from_slice(bytes);
    name.push(0);
    Vec<u8> text;
    if (sys::unix::demangle_cxx(reinterpret_cast<const char*>(name.data()), text) &&
        text::from_utf8(text.as_slice()).is_ok())
        n.demangled = Some(static_cast<Vec<u8>&&>(text));
    return n;
}

}  // namespace quon::symbolize
