// Started as a fresh process by the copy tests, so that the process-wide
// clone flag and the cached lookup start from their initial state.
// argv[1] is a directory holding a file named "source". Copies it twice,
// recording the calls, and prints one line:
//
//   before=<flag> first=<bytes> after=<flag> second=<bytes> lookups=<n>
//
// where the flag says whether a clone is still attempted and `lookups`
// counts the name lookups made by both copies together.
#include <cstdio>
#include <string>

#include "hosted/fs/copy.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/fs/copy.hpp"

int main(int argc, char** argv) {
    using namespace quon;
    namespace fault = sys::unix::fault;
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    const std::string source = dir + "/source", first = dir + "/first", second = dir + "/second";
    auto path = [](const std::string& s) {
        return path::Path::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
    };
    fault::record();
    const bool before = sys::unix::fs::clone_attempts_enabled();
    io::Result<u64> one = fs::copy(path(source), path(first));
    const bool after = sys::unix::fs::clone_attempts_enabled();
    io::Result<u64> two = fs::copy(path(source), path(second));
    std::printf("before=%d first=%lld after=%d second=%lld lookups=%zu\n", before ? 1 : 0,
                one.is_ok() ? static_cast<long long>(one.value()) : -1LL, after ? 1 : 0,
                two.is_ok() ? static_cast<long long>(two.value()) : -1LL, fault::count_of(fault::Call::Dlsym));
    fault::reset();
    return 0;
}
