#include "hosted/symbolize/context.hpp"

#include "base/slice/sort.hpp"
#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/dwarf_constants.hpp"
#include "hosted/symbolize/dwarf_length.hpp"

namespace quon::symbolize::dwarf {

namespace {

// Chains of origins and completed declarations are this short in real programs; a
// longer one is a loop.
constexpr int MAX_NAME_CHAIN = 16;
// Inlined calls nested deeper than this are cut at this depth.
constexpr usize MAX_INLINE_DEPTH = 128;
// Ranges that start below an address but do not hold it are looked past,
// a few only: in a linked image they overlap only where discarded code was
// left at address 0.
constexpr usize LOOK_BACK = 16;
// The units tried for one address, the first ones in section order.
constexpr usize MAX_CANDIDATES = 16;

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

// The first lookup reads .debug_aranges only: listing every unit would
// touch a page per unit of a large .debug_info. When it has no usable set,
// every unit is listed at once.
void Context::index() {
    indexed_ = true;
    struct Set {
        u64 unit_offset;
        usize first;  // its ranges in unit_ranges_, unit still unset
        usize count;
    };
    Vec<Set> sets;
    Cursor c(sections_.debug_aranges);
    while (c.remaining() >= 4) {
        const usize set_start = c.position();
        u64 length = 0;
        bool offset64 = false;
        if (!read_initial_length(c, length, offset64)) break;
        const usize header_bytes = c.position() - set_start;
        Cursor set(c.bytes(static_cast<usize>(length)));
        const u16 version = set.u16_le();
        const u64 unit_offset = offset64 ? set.u64_le() : set.u32_le();
        const u8 address_size = set.u8_();
        const u8 segment_size = set.u8_();
        if (set.failed() || version != 2 || (address_size != 4 && address_size != 8) || segment_size != 0 ||
            unit_offset >= sections_.debug_info.len())
            continue;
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
            if (begin < end) unit_ranges_.push(UnitRange{begin, end, 0});
        }
        // A set cut short says too little: its unit counts as not
        // described.
        if (!complete) {
            unit_ranges_.truncate(first);
            continue;
        }
        sets.push(Set{unit_offset, first, unit_ranges_.len() - first});
    }
    if (sets.len() == 0) {
        unit_ranges_.clear();
        list_all_units();
        return;
    }
    slice::sort_unstable_by(sets.as_mut_slice(), [](const Set& a, const Set& b) {
        return a.unit_offset != b.unit_offset ? a.unit_offset < b.unit_offset : a.first < b.first;
    });
    usize distinct = 0;
    for (usize i = 0; i < sets.len(); ++i) distinct += i == 0 || sets[i].unit_offset != sets[i - 1].unit_offset;
    units_.reserve_exact(distinct);
    by_offset_.reserve_exact(distinct);
    for (usize i = 0; i < sets.len(); ++i) {
        if (i == 0 || sets[i].unit_offset != sets[i - 1].unit_offset) {
            by_offset_.push(units_.len());
            units_.push(Unit(sets[i].unit_offset));
        }
        for (usize k = 0; k < sets[i].count; ++k) unit_ranges_[sets[i].first + k].unit = units_.len() - 1;
    }
    slice::sort_unstable_by(unit_ranges_.as_mut_slice(),
                            [](const UnitRange& a, const UnitRange& b) { return a.begin < b.begin; });
}

// The ranges a unit's root entry states, or else its line table's.
void Context::add_unit_ranges(usize unit) {
    Vec<Range> ranges;
    if (!units_[unit].root_ranges(sections_, ranges) || ranges.len() == 0) {
        const UnitLines* lines = units_[unit].lines(sections_);
        if (lines != nullptr) lines->append_ranges(ranges);
    }
    for (const Range& r : ranges) unit_ranges_.push(UnitRange{r.begin, r.end, unit});
}

// Every unit's header, and the ranges of the units .debug_aranges left out.
void Context::list_all_units() {
    if (all_units_) return;
    all_units_ = true;
    const usize known = units_.len();
    UnitHeader h;
    for (u64 offset = 0; read_unit_header(sections_.debug_info, offset, h); offset = h.end) {
        const usize at = find_unit_at_or_before(offset);
        if (at != units_.len() && units_[at].offset() == offset) continue;
        units_.push(Unit(h));
    }
    if (units_.len() == known) return;
    for (usize i = known; i < units_.len(); ++i) {
        by_offset_.push(i);
        add_unit_ranges(i);
    }
    slice::sort_unstable_by(by_offset_.as_mut_slice(),
                            [&](usize a, usize b) { return units_[a].offset() < units_[b].offset(); });
    slice::sort_unstable_by(unit_ranges_.as_mut_slice(),
                            [](const UnitRange& a, const UnitRange& b) { return a.begin < b.begin; });
}

// The known unit with the greatest offset not above `info_offset`.
usize Context::find_unit_at_or_before(u64 info_offset) const {
    usize lo = 0;
    usize hi = by_offset_.len();
    while (lo < hi) {
        const usize mid = lo + (hi - lo) / 2;
        if (units_[by_offset_[mid]].offset() <= info_offset) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo == 0 ? units_.len() : by_offset_[lo - 1];
}

// The unit whose entries hold `info_offset`.
usize Context::unit_holding(u64 info_offset) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const usize at = find_unit_at_or_before(info_offset);
        if (at != units_.len() && units_[at].read_header(sections_)) {
            const UnitHeader& h = units_[at].header();
            if (info_offset >= h.dies && info_offset < h.end) return at;
        }
        if (all_units_) break;
        list_all_units();
    }
    return units_.len();
}

usize Context::find_frames(u64 address, FrameSink& sink) {
    if (!indexed_) index();
    if (all_units_ && units_.len() == 0) {
        Option<Location> location = lines_only_.find(address);
        if (location.is_none()) return 0;
        sink.frame(Frame{None, location});
        return 1;
    }
    const usize yielded = lookup(address, sink);
    if (yielded != 0 || all_units_) return yielded;
    // The address may lie in a unit .debug_aranges leaves out.
    const usize known = units_.len();
    list_all_units();
    return units_.len() == known ? 0 : lookup(address, sink);
}

usize Context::lookup(u64 address, FrameSink& sink) {
    // Several units may claim an address: the linker points the entries of
    // a discarded duplicate (an inline function every unit emitted) at the
    // copy it kept. The first unit in the section wins, as with the
    // reference tools.
    // Ranges of one start all sit together (however many units point at
    // one kept copy); a few before them are looked at too.
    const Slice<const UnitRange> ranges = unit_ranges_.as_slice();
    const usize after = upper_bound_by_begin(ranges, address);
    usize candidates[MAX_CANDIDATES];  // by section order
    usize count = 0;
    auto before = [&](usize a, usize b) { return units_[a].offset() < units_[b].offset(); };
    for (usize k = after; k > 0; --k) {
        const UnitRange& r = ranges[k - 1];
        if (after - k >= LOOK_BACK && r.begin != ranges[after - 1].begin) break;
        if (address >= r.end) continue;
        bool seen = false;
        for (usize j = 0; j < count && !seen; ++j) seen = candidates[j] == r.unit;
        if (seen) continue;
        if (count == MAX_CANDIDATES) {
            if (!before(r.unit, candidates[count - 1])) continue;
            --count;  // the last in section order gives way
        }
        usize at = count;
        while (at > 0 && before(r.unit, candidates[at - 1])) {
            candidates[at] = candidates[at - 1];
            --at;
        }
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
    // The innermost function holding the address (the greatest start);
    // among functions folded onto the same code, the first entry.
    u32 function = ~u32{0};
    u64 found_begin = 0;
    for (usize k = after; k > 0 && after - k < LOOK_BACK; --k) {
        const FunctionRange& r = ranges[k - 1];
        if (function != ~u32{0} && r.begin != found_begin) break;
        if (address < r.end) {
            function = r.function;
            found_begin = r.begin;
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

    // Entries and locations first: looking names up may list more units,
    // which moves this one.
    u64 dies[MAX_INLINE_DEPTH + 1];
    Option<Location> locations[MAX_INLINE_DEPTH + 1];
    for (usize at = 0; at <= depth; ++at) {  // 0: the function itself
        dies[at] = at == 0 ? f.die : unit.inlined(chain[at - 1]).die;
        if (at == depth) {
            locations[at] = innermost;
        } else if (lines != nullptr) {
            const Inlined& call = unit.inlined(chain[at]);
            locations[at] = lines->file_location(call.call_file, call.call_line, call.call_column);
        }
    }
    for (usize level = depth + 1; level > 0; --level) {
        bool linkage = true;
        const Option<Slice<const u8>> name = name_of(index, dies[level - 1], linkage);
        sink.frame(Frame{name, locations[level - 1], linkage});
    }
    return depth + 1;
}

// DW_AT_linkage_name, else DW_AT_name, of the entry at `die` or of the
// entry its abstract origin or completed declaration names, possibly in another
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
                                    : d.has(DieAttrs::CompletedDeclaration) ? DieAttrs::CompletedDeclaration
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
