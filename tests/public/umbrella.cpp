// The public headers in one translation unit, as a user includes them; it
// names the platform namespace, which a GNU dialect's `unix` macro would
// break.
#include <quon/interop/std.hpp>
#include <quon/quon.hpp>

int main() {
    const quon::sys::unix::FileDesc* none = nullptr;
    return none == nullptr ? 0 : 1;
}
