// The personality routine: what the unwinder calls for each frame whose
// unwind information names it, once in the search phase and once in the
// cleanup phase.
//
// The exception's class is not examined: a foreign exception runs the same
// cleanups and stops at the same catching frames as a panic (where
// `__quon_panic_cleanup` then aborts). The one exception to the tables is
// forced unwinding (thread exit and cancellation), which must reach the top
// of the thread: a catching record is passed then, and only cleanups run.
#include "hosted/sys/unix/unwind.hpp"
#include "hosted/unwind/entry.hpp"
#include "hosted/unwind/lsda.hpp"

namespace quon::unwind {

namespace {

using namespace sys::unix::unwind;

usize text_start(const void* context) {
    return _Unwind_GetTextRelBase(static_cast<Context*>(const_cast<void*>(context)));
}
usize data_start(const void* context) {
    return _Unwind_GetDataRelBase(static_cast<Context*>(const_cast<void*>(context)));
}

Result<LsdaAction, LsdaError> find_frame_action(Context* context) {
    const u8* lsda = static_cast<const u8*>(_Unwind_GetLanguageSpecificData(context));
    int before = 0;
    usize ip = _Unwind_GetIPInfo(context, &before);
    // A return address points behind its call; the call itself is looked up.
    // A frame interrupted by a signal already reports the interrupted
    // instruction.
    if (before == 0) ip -= 1;
    const UnwindFrameInfo info{ip, _Unwind_GetRegionStart(context), context, &text_start, &data_start};
    return find_eh_action(lsda, info);
}

}  // namespace

}  // namespace quon::unwind

extern "C" quon::sys::unix::unwind::ReasonCode quon_eh_personality(int version,
                                                                   quon::sys::unix::unwind::Action actions,
                                                                   quon::u64,
                                                                   quon::sys::unix::unwind::ExceptionHeader* exception,
                                                                   quon::sys::unix::unwind::Context* context) {
    using namespace quon;
    using namespace quon::unwind;
    using namespace quon::sys::unix::unwind;
    using Kind = LsdaAction::Kind;

    if (version != 1) return ReasonCode::_URC_FATAL_PHASE1_ERROR;
    const Result<LsdaAction, LsdaError> found = find_frame_action(context);
    if (found.is_err()) return ReasonCode::_URC_FATAL_PHASE1_ERROR;
    const LsdaAction action = found.value();

    if ((actions & _UA_SEARCH_PHASE) != 0) {
        switch (action.kind) {
            case Kind::NoAction:
            case Kind::Cleanup:
                return ReasonCode::_URC_CONTINUE_UNWIND;
            case Kind::Catch:
                return ReasonCode::_URC_HANDLER_FOUND;
            case Kind::Terminate:
                break;
        }
        return ReasonCode::_URC_FATAL_PHASE1_ERROR;
    }

    switch (action.kind) {
        case Kind::NoAction:
            return ReasonCode::_URC_CONTINUE_UNWIND;
        case Kind::Catch:
            // A forced unwind is not ours to stop: pass the catch, keep
            // running the cleanups, and let the thread end.
            if ((actions & _UA_FORCE_UNWIND) != 0) return ReasonCode::_URC_CONTINUE_UNWIND;
            [[fallthrough]];
        case Kind::Cleanup:
            _Unwind_SetGR(context, DATA_REGISTER_0, reinterpret_cast<usize>(exception));
            _Unwind_SetGR(context, DATA_REGISTER_1, 0);
            _Unwind_SetIP(context, action.landing_pad);
            return ReasonCode::_URC_INSTALL_CONTEXT;
        case Kind::Terminate:
            break;
    }
    return ReasonCode::_URC_FATAL_PHASE2_ERROR;
}
