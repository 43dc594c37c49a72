/*
 * Ends the process by handing straight over to the Unix layer.
 */
#include "hosted/process/abort.hpp"

#include "hosted/sys/unix/os.hpp"

namespace quon::process {

void abort() { sys::unix::abort_internal(); }

}  // namespace quon::process
