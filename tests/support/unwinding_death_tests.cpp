// The library test program's `main`, in place of the framework's own: it
// tells the runner to call test bodies without a `catch (...)` around them
// (see unwinding_death_tests.hpp). The setting has to come after the
// framework's static initialisation, which would otherwise reset it, and
// before the command line, which may still override it.
#include "support/unwinding_death_tests.hpp"

int main(int argc, char** argv) {
    GTEST_FLAG_SET(catch_exceptions, false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
