// Thin wrappers over the POSIX thread primitives the locks, condition
// variables and thread-local keys use. Each returns the call's own code (0 on
// success). Creation, destruction, timed waits and the reader-writer calls
// pass through the fault seam, which can return a chosen code without making
// the call; lock, unlock, wait and signal of an initialised object bypass it.
#pragma once

#include <pthread.h>
#include <time.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

inline int pthread_mutexattr_init(pthread_mutexattr_t* attr) {
    QUON_FAULT_RETURN(MutexattrInit);
    return ::pthread_mutexattr_init(attr);
}
inline int pthread_mutexattr_settype(pthread_mutexattr_t* attr, int type) {
    QUON_FAULT_RETURN(MutexattrSettype, static_cast<u64>(type));
    return ::pthread_mutexattr_settype(attr, type);
}
inline int pthread_mutexattr_destroy(pthread_mutexattr_t* attr) {
    QUON_FAULT_RETURN(MutexattrDestroy);
    return ::pthread_mutexattr_destroy(attr);
}
inline int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr) {
    QUON_FAULT_RETURN(MutexInit);
    return ::pthread_mutex_init(mutex, attr);
}
inline int pthread_mutex_destroy(pthread_mutex_t* mutex) {
    QUON_FAULT_RETURN(MutexDestroy);
    return ::pthread_mutex_destroy(mutex);
}
[[gnu::always_inline]] inline int pthread_mutex_lock(pthread_mutex_t* mutex) { return ::pthread_mutex_lock(mutex); }
[[gnu::always_inline]] inline int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    return ::pthread_mutex_trylock(mutex);
}
[[gnu::always_inline]] inline int pthread_mutex_unlock(pthread_mutex_t* mutex) {
    return ::pthread_mutex_unlock(mutex);
}

inline int pthread_cond_init(pthread_cond_t* cond, const pthread_condattr_t* attr) {
    QUON_FAULT_RETURN(CondInit);
    return ::pthread_cond_init(cond, attr);
}
inline int pthread_cond_destroy(pthread_cond_t* cond) {
    QUON_FAULT_RETURN(CondDestroy);
    return ::pthread_cond_destroy(cond);
}
inline int pthread_cond_signal(pthread_cond_t* cond) { return ::pthread_cond_signal(cond); }
inline int pthread_cond_broadcast(pthread_cond_t* cond) { return ::pthread_cond_broadcast(cond); }
inline int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    return ::pthread_cond_wait(cond, mutex);
}
// The deadline's seconds are recorded (and its nanoseconds as the amount), so
// a test can see the deadline a wait received; an injected code returns at
// once without waiting.
inline int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* deadline) {
    usize nanos = static_cast<usize>(deadline->tv_nsec);
    if (fault::Verdict v = fault::before_transfer(fault::Call::CondTimedwait, nanos, static_cast<u64>(deadline->tv_sec));
        v.error != 0) [[unlikely]]
        return v.error;
    return ::pthread_cond_timedwait(cond, mutex, deadline);
}

inline int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    QUON_FAULT_RETURN(RwlockRdlock);
    return ::pthread_rwlock_rdlock(lock);
}
inline int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    QUON_FAULT_RETURN(RwlockWrlock);
    return ::pthread_rwlock_wrlock(lock);
}
inline int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) {
    QUON_FAULT_RETURN(RwlockTryrdlock);
    return ::pthread_rwlock_tryrdlock(lock);
}
inline int pthread_rwlock_trywrlock(pthread_rwlock_t* lock) {
    QUON_FAULT_RETURN(RwlockTrywrlock);
    return ::pthread_rwlock_trywrlock(lock);
}
inline int pthread_rwlock_unlock(pthread_rwlock_t* lock) {
    QUON_FAULT_RETURN(RwlockUnlock);
    return ::pthread_rwlock_unlock(lock);
}
inline int pthread_rwlock_destroy(pthread_rwlock_t* lock) { return ::pthread_rwlock_destroy(lock); }

inline int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    QUON_FAULT_RETURN(KeyCreate);
    return ::pthread_key_create(key, destructor);
}
inline int pthread_key_delete(pthread_key_t key) {
    QUON_FAULT_RETURN(KeyDelete, static_cast<u64>(key));
    return ::pthread_key_delete(key);
}
[[gnu::always_inline]] inline void* pthread_getspecific(pthread_key_t key) { return ::pthread_getspecific(key); }
[[gnu::always_inline]] inline int pthread_setspecific(pthread_key_t key, const void* value) {
    return ::pthread_setspecific(key, value);
}

}  // namespace quon::sys::unix
