// Uses the installed headers and library: formats through the engine and
// checks the text.
#include "quon.hpp"

namespace {

class Buffer final : public quon::fmt::Write {
public:
    quon::fmt::Result write_str(quon::str s) override {
        for (char c : s) {
            if (len_ == sizeof(text_)) return quon::fmt::err();
            text_[len_++] = c;
        }
        return quon::fmt::ok();
    }
    quon::str text() const { return quon::str::from_utf8_unchecked(text_, len_); }

private:
    char text_[64];
    quon::usize len_ = 0;
};

}  // namespace

int main() {
    Buffer out;
    if (quon::fmt::write(out, quon::fmt::format_args<"{:>5}|{:?}">(42, quon::Option<int>(quon::Some(7)))).is_err())
        return 1;
    return out.text() == quon::str("   42|Some(7)") ? 0 : 2;
}
