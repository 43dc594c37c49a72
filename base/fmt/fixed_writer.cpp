#include "base/fmt/fixed_writer.hpp"

namespace quon::fmt {

Result FixedWriter::write_cut(str s) {
    if (truncated_) return err();
    // The longest prefix of `s` that fits and ends before a byte that starts
    // a character (or at the end of `s`, which cannot be reached here).
    usize cut = cap_ - len_;
    while (cut > 0 && (static_cast<u8>(s.data()[cut]) & 0xC0) == 0x80) --cut;
    if (cut > 0) mem::copy(buf_ + len_, s.data(), cut);
    len_ += cut;
    truncated_ = true;
    return err();
}

}  // namespace quon::fmt
