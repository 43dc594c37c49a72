// Included into every source of the library's test program (before anything
// else), so that its death tests see panics end the process.
//
// A panic unwinds to the nearest frame that catches, and a C++ `catch (...)`
// is one. The test framework wraps each death test's statement, and by
// default each test body, in such a handler: there a panic would be caught
// and the child would report "threw an exception" instead of dying with the
// panic's message. The statement's wrapper is removed here, and the runner
// is told not to catch around test bodies (unwinding_death_tests.cpp). A
// panic with no catching frame above it then ends the process as in any
// program: the hook's message, then "fatal runtime error: failed to
// initiate panic, error 5" and SIGABRT. `panic::catch_unwind` inside a test
// still catches.
#pragma once

#include <gtest/gtest.h>

#undef GTEST_EXECUTE_DEATH_TEST_STATEMENT_
#define GTEST_EXECUTE_DEATH_TEST_STATEMENT_(statement, death_test) \
    GTEST_SUPPRESS_UNREACHABLE_CODE_WARNING_BELOW_(statement)
