// `SystemTimeError`: a wall-clock difference that came out negative.
//
// The wall clock can be set back, so a "later" reading may lie before an
// earlier one; the error holds by how much.
#pragma once

#include "base/fmt/argument.hpp"
#include "base/str/str.hpp"
#include "base/time/duration.hpp"
#include "heap/error/error.hpp"

namespace quon::time {

class SystemTimeError final : public error::ErrorOf<SystemTimeError> {
public:
    explicit SystemTimeError(Duration later_by) : later_by_(later_by) {}

    // How much later the supposedly earlier time was.
    Duration duration() const { return later_by_; }

    // "other time was not earlier than self".
    str description() const override;
    // "second time provided was later than self".
    fmt::Result display(fmt::Formatter& f) const override;
    // SystemTimeError(2.5s)
    fmt::Result debug(fmt::Formatter& f) const override;

    friend bool operator==(const SystemTimeError& a, const SystemTimeError& b) {
        return a.later_by_ == b.later_by_;
    }

private:
    Duration later_by_;
};

}  // namespace quon::time
