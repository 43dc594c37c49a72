// Test support for the freestanding layer: its panic handler throws a
// `CapturedPanic` holding the formatted message and the location, so a test
// can check a panic in-process.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace quon::test {

struct CapturedPanic {
    std::string message;
    std::string file;
    unsigned line;
    unsigned column;
};

// Runs `body`; returns the panic message, or "<no panic>" when it returned.
template <class F>
std::string panic_message(F&& body) {
    try {
        body();
    } catch (const CapturedPanic& p) {
        return p.message;
    }
    return "<no panic>";
}

}  // namespace quon::test

#define EXPECT_PANIC(statement, expected_message) \
    EXPECT_EQ(::quon::test::panic_message([&] { statement; }), std::string(expected_message))
