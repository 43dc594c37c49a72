// Read, never run, by the DWARF reader's tests: a program built with an
// older debugging format (see tests/CMakeLists.txt), holding the shapes a
// lookup meets: calls inlined two deep, functions split into a hot and a
// cold part, member functions defined outside their class, functions
// without linkage names, templates and lambdas.
#include <cstdio>
#include <cstdlib>

namespace fixture {

volatile int sink;

[[gnu::always_inline]] inline int leaf(int x) {
    sink = x;
    return x * 3 + sink;
}

[[gnu::always_inline]] inline int middle(int x) {
    const int y = leaf(x + 1);
    sink = y;
    return y + leaf(y);
}

[[gnu::noinline]] int outer(int x) { return middle(x) + 1; }

[[gnu::noinline, gnu::cold]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

[[gnu::noinline]] int checked(int x) {
    if (__builtin_expect(x < 0, 0)) fail("negative");
    return middle(x) * 2;
}

class Counter {
public:
    [[gnu::noinline]] int bump(int by);
    [[gnu::noinline]] static int twice(int v);

private:
    int count_ = 0;
};

int Counter::bump(int by) {
    count_ += middle(by);
    return count_;
}

int Counter::twice(int v) { return leaf(v) + leaf(v + 1); }

template <class T>
[[gnu::noinline]] T sum(const T* items, int n) {
    T total{};
    for (int i = 0; i < n; ++i) total += items[i] + static_cast<T>(leaf(i));
    return total;
}

}  // namespace fixture

namespace {

[[gnu::noinline]] int hidden(int x) { return fixture::middle(x) - 1; }

}  // namespace

extern "C" [[gnu::noinline]] int plain_c_function(int x) { return fixture::leaf(x) ^ 5; }

int main(int argc, char**) {
    fixture::Counter c;
    const double d[3] = {1.5, 2.5, static_cast<double>(argc)};
    auto lambda = [&](int v) { return c.bump(v) + hidden(v); };
    int total = fixture::outer(argc) + fixture::checked(argc) + lambda(argc) + fixture::Counter::twice(argc) +
                plain_c_function(argc) + static_cast<int>(fixture::sum(d, 3));
    return total == 12345 ? 1 : 0;
}
