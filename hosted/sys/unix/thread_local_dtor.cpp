#include "hosted/sys/unix/thread_local_dtor.hpp"

#include "heap/boxed/box.hpp"
#include "hosted/sys/unix/calls/thread_exit.hpp"

namespace quon::sys::unix::thread_local_dtor {

thread_local Vec<Dtor>* DTORS [[gnu::tls_model("initial-exec")]] = nullptr;
thread_local bool REGISTERED [[gnu::tls_model("initial-exec")]] = false;

void register_dtor(void* object, DtorFn dtor) {
    if (!REGISTERED) {
        tlv_atexit(&run_dtors, nullptr);
        REGISTERED = true;
    }
    if (DTORS == nullptr) DTORS = Box<Vec<Dtor>>::make().into_raw();
    DTORS->push(Dtor{object, dtor});
}

void run_dtors(void*) {
    // Each round detaches the current list first, so that a destructor which
    // touches a variable not yet initialised on this thread registers it on
    // a fresh list, which the next round runs.
    Vec<Dtor>* list = DTORS;
    DTORS = nullptr;
    while (list != nullptr) {
        for (usize i = 0; i < list->len(); ++i) {
            const Dtor entry = list->data()[i];
            entry.dtor(entry.object);
        }
        (void)Box<Vec<Dtor>>::from_raw(list);
        list = DTORS;
        DTORS = nullptr;
    }
}

}  // namespace quon::sys::unix::thread_local_dtor
