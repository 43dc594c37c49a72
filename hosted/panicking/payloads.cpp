#include "hosted/panicking/payloads.hpp"

#include "base/fmt/formatter.hpp"
#include "base/fmt/write.hpp"
#include "hosted/process/abort.hpp"

namespace quon::panicking {

void FormatStringPayload::fill() {
    if (filled_) return;
    filled_ = true;
    StringWriter writer(string_.value);
    // A formatting error cuts the text where it happened.
    (void)fmt::write(writer, *message_);
}

PayloadBox FormatStringPayload::take_box() {
    fill();
    String contents = static_cast<String&&>(string_.value);
    string_.value = String();
    return panic::box_payload<String>(static_cast<String&&>(contents));
}

const Any& FormatStringPayload::get() {
    fill();
    return string_;
}

PayloadBox BeginPanicPayload::take_box() {
    if (!present_) process::abort();
    present_ = false;
    return panic::box_payload<str>(text_.value);
}

const Any& BeginPanicPayload::get() {
    if (!present_) process::abort();
    return text_;
}

namespace {

// What a `RewrapBox` holds once it handed its payload over: an empty value
// in static storage, which its drop function leaves alone.
panic::PayloadValue<Unit>& empty_value() {
    static panic::PayloadValue<Unit> empty{Unit{}};
    return empty;
}

void drop_nothing(Any*) {}

}  // namespace

PayloadBox RewrapBox::take_box() {
    const PayloadBox taken = payload_;
    payload_ = PayloadBox{&empty_value(), &drop_nothing};
    return taken;
}

}  // namespace quon::panicking
