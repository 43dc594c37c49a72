// The whole-process start-up cost: a program that goes through the start-up
// routine, prints nothing and returns 0.
#include "hosted/rt/rt.hpp"

int main(int argc, char** argv) {
    return quon::rt::lang_start(argc, argv, [] { return 0; });
}
