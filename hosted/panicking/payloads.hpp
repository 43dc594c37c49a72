// The payload objects the panic runtime hands to the unwinder. Each gives
// the hook a view of the payload (`get`) and the unwinder the owned payload
// (`take_box`, called once, when the panic is raised).
#pragma once

#include "base/fmt/arguments.hpp"
#include "base/panic/box_me_up.hpp"
#include "base/str/str.hpp"
#include "heap/string/string.hpp"
#include "hosted/panic/payload.hpp"

namespace quon::panicking {

// A message that is one static text: the payload is that text, by
// reference. Nothing is formatted or copied.
class StrPanicPayload final : public BoxMeUp {
public:
    explicit StrPanicPayload(str text) : text_(text) {}
    PayloadBox take_box() override { return panic::box_payload<str>(text_.value); }
    const Any& get() override { return text_; }

private:
    panic::PayloadValue<str> text_;
};

// A message that is one text of unknown lifetime: it may live in a frame
// that the unwinding destroys. The hook reads it in place; the unwinder
// gets an owned copy.
class TransientStrPayload final : public BoxMeUp {
public:
    explicit TransientStrPayload(str text) : text_(text) {}
    PayloadBox take_box() override { return panic::box_payload<String>(String::from(text_.value)); }
    const Any& get() override { return text_; }

private:
    panic::PayloadValue<str> text_;
};

// A formatted message: rendered into a string the first time the hook or
// the unwinder asks for it, and only once.
class FormatStringPayload final : public BoxMeUp {
public:
    explicit FormatStringPayload(const fmt::Arguments& message) : message_(&message), string_(String()) {}
    PayloadBox take_box() override;
    const Any& get() override;

private:
    void fill();

    const fmt::Arguments* message_;
    bool filled_ = false;
    panic::PayloadValue<String> string_;
};

// The payload of `begin_panic`: a static text, handed over once. Asking for
// it after it was handed over aborts the process.
class BeginPanicPayload final : public BoxMeUp {
public:
    explicit BeginPanicPayload(str text) : text_(text) {}
    PayloadBox take_box() override;
    const Any& get() override;

private:
    bool present_ = true;
    panic::PayloadValue<str> text_;
};

// An already boxed payload, for `resume_unwind`. Handing it over leaves an
// empty value in its place.
class RewrapBox final : public BoxMeUp {
public:
    explicit RewrapBox(PayloadBox payload) : payload_(payload) {}
    PayloadBox take_box() override;
    const Any& get() override { return *payload_.object; }

private:
    PayloadBox payload_;
};

}  // namespace quon::panicking
