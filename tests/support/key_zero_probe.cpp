// Started as a fresh process by the thread-local tests: the platform hands
// out its first key, 0, to whoever asks first, and here the first to ask is a
// `StaticKey`. Prints what happened, one fact per line:
//     zero_free <1 when key 0 was unallocated at start, else 0>
//     key <the key StaticKey::key() returned>
//     created <key creations through the seam>
//     deleted <the keys deleted through the seam, space-separated>
//     next <the key a plain creation returns afterwards>
#include <cerrno>
#include <cstdio>

#include <pthread.h>

#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys_common/thread_local_key.hpp"

int main() {
    using namespace quon;
    namespace fault = sys::unix::fault;

    // Storing a key's own value back changes nothing; the call fails with
    // EINVAL when the key does not exist.
    const bool zero_free = ::pthread_setspecific(0, ::pthread_getspecific(0)) == EINVAL;

    fault::record();
    sys_common::thread_local_key::StaticKey key(nullptr);
    const unsigned k = key.key();
    const unsigned again = key.key();
    std::printf("zero_free %d\nkey %u\ncreated %zu\ndeleted", zero_free ? 1 : 0, k,
                fault::count_of(fault::Call::KeyCreate));
    usize n = 0;
    const fault::Record* records = fault::records(n);
    for (usize i = 0; i < n; ++i)
        if (records[i].call == fault::Call::KeyDelete) std::printf(" %llu", static_cast<unsigned long long>(records[i].detail));
    fault::reset();

    pthread_key_t next = 0;
    if (::pthread_key_create(&next, nullptr) != 0) return 2;
    std::printf("\nnext %u\n", next);
    return again == k ? 0 : 3;
}
