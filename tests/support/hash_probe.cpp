// Started as a fresh process by the hashing tests, with one mode argument.
//
//   fixed    prints the zero-key `DefaultHasher` values of "", "abc" and a
//            4 KiB message, one hexadecimal value per line.
//   enosys   installs a system-call filter under which `getrandom` fails with
//            ENOSYS (no privileges needed once no-new-privileges is set), then
//            builds keys twice. Prints, one fact per line:
//              direct <errno of a direct getentropy call under the filter>
//              first <getentropy calls> <device opens> <keys differ from zero: 1/0>
//              second <getentropy calls> <device opens>
//              distinct <1 when the two key pairs differ>
//              hashers <1 when two RandomState hashers differ>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "hosted/collections/hash/random_state.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/rand.hpp"

namespace {

using namespace quon;
namespace fault = sys::unix::fault;

#if defined(__x86_64__)
constexpr unsigned ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned ARCH = AUDIT_ARCH_AARCH64;
#endif

bool refuse_getrandom() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
}

u64 fixed_hash(const u8* bytes, usize len) {
    collections::hash::DefaultHasher h = collections::hash::DefaultHasher::new_();
    h.write(Slice<const u8>(bytes, len));
    return h.finish();
}

int fixed() {
    static u8 message[4096];
    for (usize i = 0; i < sizeof message; ++i) message[i] = static_cast<u8>(i * 7);
    std::printf("%016llx\n", static_cast<unsigned long long>(fixed_hash(message, 0)));
    std::printf("%016llx\n", static_cast<unsigned long long>(fixed_hash(reinterpret_cast<const u8*>("abc"), 3)));
    std::printf("%016llx\n", static_cast<unsigned long long>(fixed_hash(message, sizeof message)));
    return 0;
}

int enosys() {
    if (!refuse_getrandom()) {
        std::printf("filter %d\n", errno);
        return 1;
    }
    u8 probe[16];
    errno = 0;
    std::printf("direct %d\n", ::getentropy(probe, sizeof probe) == 0 ? 0 : errno);

    fault::record();
    const sys::unix::rand::KeyPair first = sys::unix::rand::hashmap_random_keys();
    std::printf("first %zu %zu %d\n", fault::count_of(fault::Call::Getentropy), fault::count_of(fault::Call::Open),
                (first.k0 | first.k1) != 0 ? 1 : 0);
    fault::record();
    const sys::unix::rand::KeyPair second = sys::unix::rand::hashmap_random_keys();
    std::printf("second %zu %zu\n", fault::count_of(fault::Call::Getentropy), fault::count_of(fault::Call::Open));
    std::printf("distinct %d\n", first.k0 != second.k0 || first.k1 != second.k1 ? 1 : 0);
    fault::reset();

    // The public path: the thread's keys are filled from the device too.
    const collections::hash::RandomState a = collections::hash::RandomState::new_();
    const collections::hash::RandomState b = collections::hash::RandomState::new_();
    std::printf("hashers %d\n", a.build_hasher().finish() != b.build_hasher().finish() ? 1 : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "fixed") == 0) return fixed();
    if (argc == 2 && std::strcmp(argv[1], "enosys") == 0) return enosys();
    std::fprintf(stderr, "usage: hash_probe fixed|enosys\n");
    return 2;
}
