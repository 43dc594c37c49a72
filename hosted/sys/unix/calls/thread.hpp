// Thin wrappers over the calls that create, join, name and put to sleep
// native threads. Each passes through the fault seam and then makes its call.
// The pthread calls return their own code (0 on success), so an injected
// failure returns the injected value; `nanosleep` and `sched_yield` return −1
// with `errno` set to it.
#pragma once

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/compat/pthread_setname_np.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

inline int pthread_attr_init(pthread_attr_t* attr) {
    QUON_FAULT_RETURN(PthreadAttrInit);
    return ::pthread_attr_init(attr);
}
// The requested size is recorded as the amount.
inline int pthread_attr_setstacksize(pthread_attr_t* attr, usize size) {
    usize amount = size;
    if (fault::Verdict v = fault::before_transfer(fault::Call::PthreadAttrSetstacksize, amount); v.error != 0)
        [[unlikely]]
        return v.error;
    return ::pthread_attr_setstacksize(attr, size);
}
inline int pthread_attr_destroy(pthread_attr_t* attr) {
    QUON_FAULT_RETURN(PthreadAttrDestroy);
    return ::pthread_attr_destroy(attr);
}
inline int pthread_create(pthread_t* id, const pthread_attr_t* attr, void* (*start)(void*), void* argument) {
    QUON_FAULT_RETURN(PthreadCreate);
    return ::pthread_create(id, attr, start, argument);
}
inline int pthread_join(pthread_t id, void** result) {
    QUON_FAULT_RETURN(PthreadJoin);
    return ::pthread_join(id, result);
}
inline int pthread_detach(pthread_t id) {
    QUON_FAULT_RETURN(PthreadDetach);
    return ::pthread_detach(id);
}
// Names the calling thread (see the stand-in for the length limit).
inline int pthread_setname_np(const char* name) {
    QUON_FAULT_RETURN(PthreadSetname);
    return compat::pthread_setname_np(name);
}
[[gnu::always_inline]] inline pthread_t pthread_self() { return ::pthread_self(); }

// 0, or −1 with `errno` set; `remaining` receives the unslept time after an
// interruption. The requested seconds are recorded as the detail.
inline int nanosleep(const timespec* request, timespec* remaining) {
    if (fault::Verdict v = fault::before(fault::Call::Nanosleep, static_cast<u64>(request->tv_sec)); v.error != 0)
        [[unlikely]] {
        *compat::__error() = v.error;
        return -1;
    }
    return ::nanosleep(request, remaining);
}

inline int sched_yield() {
    if (fault::Verdict v = fault::before(fault::Call::SchedYield); v.error != 0) [[unlikely]] {
        *compat::__error() = v.error;
        return -1;
    }
    return ::sched_yield();
}

}  // namespace quon::sys::unix
