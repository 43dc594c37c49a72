// The mapping of a Mach-O image: not read yet, so such a file gives no
// symbols.
#include "hosted/symbolize/mapping.hpp"

namespace quon::symbolize {

Mapping* new_macho_mapping(Mmap&& map, const Library& library) {
    (void)map;
    (void)library;
    return nullptr;
}

}  // namespace quon::symbolize
