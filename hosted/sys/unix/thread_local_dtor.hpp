// The per-thread destructor registry of the thread-local variables.
//
// A thread that registers its first destructor also registers `run_dtors`
// once with the platform's thread-exit mechanism; when the thread ends,
// `run_dtors` calls every registered destructor in registration order, and
// keeps going over the lists that those destructors start themselves.
//
// Everything here belongs to the calling thread: no synchronisation.
#pragma once

#include "base/core/types.hpp"
#include "heap/vec/vec.hpp"

namespace quon::sys::unix::thread_local_dtor {

using DtorFn = void (*)(void* object);

// One registration: a destructor and the object it is called on.
struct Dtor {
    void* object;
    DtorFn dtor;
};

// This thread's pending destructors, or null before the first registration
// and while `run_dtors` works through a list.
extern thread_local Vec<Dtor>* DTORS [[gnu::tls_model("initial-exec")]];
// Whether `run_dtors` has been registered for this thread. Set once and never
// cleared: registrations made while `run_dtors` runs are picked up by its
// loop, not handed to the platform again.
extern thread_local bool REGISTERED [[gnu::tls_model("initial-exec")]];

// Arranges for `dtor(object)` to run when the calling thread ends. The list
// is allocated on the first registration (an allocation failure goes to
// `handle_alloc_error`).
void register_dtor(void* object, DtorFn dtor);

// The thread-exit callback: runs and frees the thread's lists until no new
// list appears. The argument is not used.
void run_dtors(void* unused);

}  // namespace quon::sys::unix::thread_local_dtor
