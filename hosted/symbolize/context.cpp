#include "hosted/symbolize/context.hpp"

namespace quon::symbolize::dwarf {

Context::Context(const Sections& sections)
    : sections_(sections), lines_(LineSections{sections.debug_line, sections.debug_line_str, sections.debug_str}) {}

Option<Context> Context::new_(const Sections& sections) { return Some(Context(sections)); }

usize Context::find_frames(u64 address, FrameSink& sink) {
    Option<Location> location = lines_.find(address);
    if (location.is_none()) return 0;
    sink.frame(Frame{None, location});
    return 1;
}

}  // namespace quon::symbolize::dwarf
