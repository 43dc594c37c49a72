#include "hosted/symbolize/context.hpp"

#include "base/slice/sort.hpp"
#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/dwarf_constants.hpp"

namespace quon::symbolize::dwarf {

namespace {

// Origin and specification chains are this short in real programs; a
// longer one is a loop.
constexpr int MAX_NAME_CHAIN = 16;
// Inlined calls nested deeper than this are cut at this depth.
constexpr usize MAX_INLINE_DEPTH = 128;
// Ranges that start below an address but do not hold it are looked past,
// a few only: in a linked image they overlap only where discarded code was
// left at address 0.
constexpr usize LOOK_BACK = 16;

template <class T>
usize upper_bound_by_begin(Slice<const T> sorted, u64 address) {
    usize lo = 0;
    usize hi = sorted.len();
    while (lo < hi) {
        const usize mid = lo + (hi - lo) / 2;
        if (sorted[mid].begin <= address) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

bool contains(Slice<const Range> ranges, u64 address) {
    for (const Range& r : ranges)
        if (address >= r.begin && address < r.end) return true;
    return false;
}

}  // namespace

Context::Context(const Sections& sections)
    : sections_(sections), lines_only_(LineSections{sections.debug_line, sections.debug_line_str, sections.debug_str}) {}

Option<Context> Context::new_(const Sections& sections) { return Some(Context(sections)); }

// The units' headers, then the address ranges of each: from .debug_aranges
// for the units it describes, from the root entry for the others (and from
// the line table for a unit whose root states no ranges).
void Context::index() {
    indexed_ = true;
    UnitHeader h;
    for (u64 offset = 0; read_unit_header(sections_.debug_info, offset, h); offset = h.end) units_.push(Unit(h));
    Vec<bool> covered;
    covered.resize(units_.len(), false);
    read_aranges(covered);
    Vec<Range> ranges;
    for (usize i = 0; i < units_.len(); ++i) {
        if (covered[i]) continue;
        ranges.clear();
        if (!units_[i].root_ranges(sections_, ranges) || ranges.len() == 0) {
            const UnitLines* lines = units_[i].lines(sections_);
            if (lines != nullptr) lines->append_ranges(ranges);
        }
        for (const Range& r : ranges) unit_ranges_.push(UnitRange{r.begin, r.end, i});
    }
    slice::sort_unstable_by(unit_ranges_.as_mut_slice(),
                            [](const UnitRange& a, const UnitRange& b) { return a.begin < b.begin; });
}

void Context::read_aranges(Vec<bool>& covered) {
    Cursor c(sections_.debug_aranges);
    while (c.remaining() >= 4) {
        const usize set_start = c.position();
        u64 length = c.u32_le();
        bool offset64 = false;
        if (length == 0xffffffff) {
            length = c.u64_le();
            offset64 = true;
        } else if (length >= 0xfffffff0) {
            return;
        }
        if (c.failed() || length > c.remaining()) return;
        const usize header_bytes = c.position() - set_start;
        Cursor set(c.bytes(static_cast<usize>(length)));
        const u16 version = set.u16_le();
        const u64 unit_offset = offset64 ? set.u64_le() : set.u32_le();
        const u8 address_size = set.u8_();
        const u8 segment_size = set.u8_();
        if (set.failed() || version != 2 || (address_size != 4 && address_size != 8) || segment_size != 0) continue;
        const usize unit = unit_at_offset(unit_offset);
        if (unit == units_.len()) continue;
        // The tuples start at a multiple of their own size from the set's
        // start.
        const usize tuple = 2 * address_size;
        const usize used = header_bytes + set.position();
        set.skip((tuple - used % tuple) % tuple);
        const usize first = unit_ranges_.len();
        bool complete = false;
        while (!set.failed() && set.remaining() >= tuple) {
            const u64 begin = address_size == 4 ? set.u32_le() : set.u64_le();
            const u64 size = address_size == 4 ? set.u32_le() : set.u64_le();
            if (begin == 0 && size == 0) {
                complete = true;
                break;
            }
            const u64 end = size > ~u64{0} - begin ? ~u64{0} : begin + size;
            if (begin < end) unit_ranges_.push(UnitRange{begin, end, unit});
        }
        // A set without its terminator may be cut short: the unit's own
        // entries decide then.
        if (!complete) {
            unit_ranges_.truncate(first);
            continue;
        }
        covered[unit] = true;
    }
}

usize Context::unit_at_offset(u64 unit_offset) const {
    usize lo = 0;
    usize hi = units_.len();
    while (lo < hi) {
        const usize mid = lo + (hi - lo) / 2;
        if (units_[mid].header().offset < unit_offset) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < units_.len() && units_[lo].header().offset == unit_offset ? lo : units_.len();
}

usize Context::unit_holding(u64 info_offset) const {
    usize lo = 0;
    usize hi = units_.len();
    while (lo < hi) {
        const usize mid = lo + (hi - lo) / 2;
        if (units_[mid].header().offset <= info_offset) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == 0) return units_.len();
    const UnitHeader& h = units_[lo - 1].header();
    return info_offset >= h.dies && info_offset < h.end ? lo - 1 : units_.len();
}

usize Context::find_frames(u64 address, FrameSink& sink) {
    if (!indexed_) index();
    if (units_.len() == 0) {
        Option<Location> location = lines_only_.find(address);
        if (location.is_none()) return 0;
        sink.frame(Frame{None, location});
        return 1;
    }
    // Several units may claim an address: the linker points the entries of
    // a discarded duplicate (an inline function every unit emitted) at the
    // copy it kept. The first unit in the section wins, as with the
    // reference tools.
    const Slice<const UnitRange> ranges = unit_ranges_.as_slice();
    const usize after = upper_bound_by_begin(ranges, address);
    usize candidates[LOOK_BACK];
    usize count = 0;
    for (usize k = after; k > 0 && after - k < LOOK_BACK; --k) {
        const UnitRange& r = ranges[k - 1];
        if (address >= r.end) continue;
        usize at = count;
        while (at > 0 && candidates[at - 1] > r.unit) --at;
        if (at > 0 && candidates[at - 1] == r.unit) continue;
        for (usize j = count; j > at; --j) candidates[j] = candidates[j - 1];
        candidates[at] = r.unit;
        ++count;
    }
    for (usize i = 0; i < count; ++i) {
        const usize yielded = frames_in_unit(candidates[i], address, sink);
        if (yielded != 0) return yielded;
    }
    return 0;
}

// The frames of the function holding `address` in one unit: its inlined
// calls from the innermost out, then the function itself. The innermost
// frame's location is the line table's; each outer frame's is the call
// site of the call it contains. Without a function, the line table's row
// alone.
usize Context::frames_in_unit(usize index, u64 address, FrameSink& sink) {
    Unit& unit = units_[index];
    if (!unit.functions(sections_)) return 0;
    const UnitLines* lines = unit.lines(sections_);
    const Option<Location> innermost = lines != nullptr ? lines->find(address) : Option<Location>(None);

    const Slice<const FunctionRange> ranges = unit.function_ranges();
    const usize after = upper_bound_by_begin(ranges, address);
    u32 function = ~u32{0};
    for (usize k = after; k > 0 && after - k < LOOK_BACK; --k) {
        if (address < ranges[k - 1].end) {
            function = ranges[k - 1].function;
            break;
        }
    }
    if (function == ~u32{0}) {
        if (innermost.is_none()) return 0;
        sink.frame(Frame{None, innermost});
        return 1;
    }

    // The chain of calls holding the address: at each depth the first call
    // that holds it; the subtrees of the others are stepped over.
    const Function& f = unit.function(function);
    u32 chain[MAX_INLINE_DEPTH];
    usize depth = 0;
    const u32 end = f.first_inlined + f.inlined_count;
    for (u32 i = f.first_inlined; i < end && depth < MAX_INLINE_DEPTH;) {
        const Inlined& call = unit.inlined(i);
        if (call.depth == depth + 1 && contains(unit.inlined_ranges(call), address)) {
            chain[depth++] = i;
            i += 1;
        } else {
            i += 1 + call.subtree;
        }
    }

    for (usize level = depth + 1; level > 0; --level) {
        const usize at = level - 1;  // 0: the function itself
        const u64 die = at == 0 ? f.die : unit.inlined(chain[at - 1]).die;
        Option<Location> location = None;
        if (at == depth) {
            location = innermost;
        } else if (lines != nullptr) {
            const Inlined& call = unit.inlined(chain[at]);
            location = lines->file_location(call.call_file, call.call_line, call.call_column);
        }
        bool linkage = true;
        const Option<Slice<const u8>> name = name_of(index, die, linkage);
        sink.frame(Frame{name, location, linkage});
    }
    return depth + 1;
}

// DW_AT_linkage_name, else DW_AT_name, of the entry at `die` or of the
// entry its abstract origin or specification names, possibly in another
// unit.
Option<Slice<const u8>> Context::name_of(usize index, u64 die, bool& linkage) {
    for (int step = 0; step < MAX_NAME_CHAIN; ++step) {
        Unit& unit = units_[index];
        if (!unit.ready(sections_)) return None;
        DieAttrs d;
        if (!unit.read_die_at(sections_, die, d)) return None;
        for (DieAttrs::Slot slot : {DieAttrs::LinkageName, DieAttrs::Name}) {
            if (!d.has(slot)) continue;
            const Slice<const u8> text = unit.string(sections_, d.get(slot));
            linkage = slot == DieAttrs::LinkageName;
            if (text.len() != 0) return Some(text);
        }
        const DieAttrs::Slot next = d.has(DieAttrs::AbstractOrigin) ? DieAttrs::AbstractOrigin
                                    : d.has(DieAttrs::Specification) ? DieAttrs::Specification
                                                                      : DieAttrs::SLOT_COUNT;
        if (next == DieAttrs::SLOT_COUNT) return None;
        u64 target = 0;
        if (!unit.reference(d.get(next), sections_.debug_info.len(), target)) return None;
        if (d.get(next).kind == AttrValue::Kind::InfoRef) {
            index = unit_holding(target);
            if (index == units_.len()) return None;
        }
        die = target;
    }
    return None;
}

}  // namespace quon::symbolize::dwarf
