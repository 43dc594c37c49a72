/*
 * Reads one unit of .debug_info on demand and flattens its entry tree into tables of functions,
 * inlined calls and address ranges. ready() must succeed first: it parses the header and
 * abbreviations and takes from the root entry the bases that strings, addresses and range lists
 * are resolved against. functions(), lines() and root_ranges() call it themselves, while
 * read_die_at() fails until it has succeeded. Header, setup, walk and line table are each
 * attempted once and the outcome kept. Cursors over bytes() count from the unit's start, but
 * stored entry offsets count from the start of .debug_info.
 */
#include "hosted/symbolize/dwarf_unit.hpp"

#include "base/slice/sort.hpp"
#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/dwarf_constants.hpp"
#include "hosted/symbolize/dwarf_length.hpp"

namespace quon::symbolize::dwarf {

namespace {

// Entries nest no deeper than this in any real unit; a deeper tree is
// taken as damage.
constexpr usize MAX_TREE_DEPTH = 1024;
// Marks "no function" and "no inlined record" in the walk; it must be tested for before the value
// is used as an index.
constexpr u32 NONE = ~u32{0};

using Slot = DieAttrs::Slot;

// Maps an attribute to the slot read_die keeps it in; SLOT_COUNT means the value is read and
// dropped. Attributes that are alternatives of each other share a slot, so if an entry carries
// both, the later one wins.
u8 slot_of(u64 attribute) {
    switch (attribute) {
        case DW_AT_name:
            return DieAttrs::Name;
        case DW_AT_linkage_name:
        case DW_AT_MIPS_linkage_name:
            return DieAttrs::LinkageName;
        case DW_AT_low_pc:
            return DieAttrs::LowPc;
        case DW_AT_high_pc:
            return DieAttrs::HighPc;
        case DW_AT_ranges:
            return DieAttrs::Ranges;
        case DW_AT_abstract_origin:
            return DieAttrs::AbstractOrigin;
        case DW_AT_completed_declaration:
            return DieAttrs::CompletedDeclaration;
        case DW_AT_call_file:
            return DieAttrs::CallFile;
        case DW_AT_call_line:
            return DieAttrs::CallLine;
        case DW_AT_call_column:
            return DieAttrs::CallColumn;
        case DW_AT_sibling:
            return DieAttrs::Sibling;
        case DW_AT_stmt_list:
            return DieAttrs::StmtList;
        case DW_AT_comp_dir:
            return DieAttrs::CompDir;
        case DW_AT_str_offsets_base:
            return DieAttrs::StrOffsetsBase;
        case DW_AT_addr_base:
        case DW_AT_GNU_addr_base:
            return DieAttrs::AddrBase;
        case DW_AT_rnglists_base:
            return DieAttrs::RnglistsBase;
        default:
            return DieAttrs::SLOT_COUNT;
    }
}

// Entries whose children may hold code: a class can (the call operator of
// a lambda is defined inside its closure type). The children of any other
// entry (enumerations, variables, parameters...) are stepped over through
// DW_AT_sibling when the producer gave one.
bool may_hold_code(u64 tag) {
    switch (tag) {
        case DW_TAG_class_type:
        case DW_TAG_structure_type:
        case DW_TAG_union_type:
        case DW_TAG_compile_unit:
        case DW_TAG_partial_unit:
        case DW_TAG_skeleton_unit:
        case DW_TAG_namespace:
        case DW_TAG_module:
        case DW_TAG_subprogram:
        case DW_TAG_entry_point:
        case DW_TAG_inlined_subroutine:
        case DW_TAG_lexical_block:
        case DW_TAG_try_block:
        case DW_TAG_catch_block:
        case DW_TAG_with_stmt:
            return true;
        default:
            return false;
    }
}

Slice<const u8> string_at(Slice<const u8> section, u64 offset) {
    if (offset >= section.len()) return {};
    Cursor c(section);
    c.seek(static_cast<usize>(offset));
    return c.c_string();
}

// Before DWARF 4 brought in a form for section offsets, they were written as plain data4 or data8
// constants, so both kinds count as numbers.
bool is_number(const AttrValue& v) {
    return v.kind == AttrValue::Kind::Constant || v.kind == AttrValue::Kind::SecOffset;
}

// Saturates instead of truncating: 0x100000000 cut to 32 bits would become 0, which stands for no
// source line.
u32 clamp32(u64 v) { return v > 0xffffffffu ? 0xffffffffu : static_cast<u32>(v); }

}  // namespace

// False means the unit's extent could not be established, so there is no end to continue from.
// True with version 0 means the unit is unusable but `end` is valid, and a caller can step over
// it.
bool read_unit_header(Slice<const u8> info, u64 offset, UnitHeader& out) {
    if (offset >= info.len()) return false;
    Cursor c(info);
    c.seek(static_cast<usize>(offset));
    u64 length = 0;
    bool offset64 = false;
    if (!read_initial_length(c, length, offset64)) return false;
    out = UnitHeader{};
    out.offset = offset;
    // The length counts from just after the length field: a 32-bit unit at offset 0 with length 80
    // ends at 4 + 80 = 84.
    out.end = c.position() + length;
    out.enc.offset64 = offset64;
    // The rest is read inside the unit: a bad header costs this unit only.
    Slice<const u8> unit;
    if (!sub_slice(info, 0, out.end, unit)) return false;
    Cursor u(unit);
    u.seek(c.position());
    out.enc.version = u.u16_le();
    // Version 5 puts the unit type and address size before the abbreviation offset; earlier
    // versions have no type and put the address size last. The 32-bit header up to the first entry
    // thus takes 4 + 2 + 4 + 1 = 11 bytes in version 4, and 4 + 2 + 1 + 1 + 4 = 12 in a version 5
    // compile unit.
    if (out.enc.version >= 5) {
        out.unit_type = u.u8_();
        out.enc.address_size = u.u8_();
        out.abbrev_offset = offset64 ? u.u64_le() : u.u32_le();
        if (out.unit_type == DW_UT_skeleton || out.unit_type == DW_UT_split_compile) {
            u.skip(8);  // the unit id
        } else if (out.unit_type == DW_UT_type || out.unit_type == DW_UT_split_type) {
            u.skip(8);  // the type signature
            // The offset of the type's entry follows the signature; its width follows the DWARF
            // format, not the address size.
            u.skip(offset64 ? 8 : 4);
        }
    } else {
        // Older headers name no type; treating them as compile units lets them pass the type check
        // in Unit::ready.
        out.unit_type = DW_UT_compile;
        out.abbrev_offset = offset64 ? u.u64_le() : u.u32_le();
        out.enc.address_size = u.u8_();
    }
    // The slice began at offset 0 of the section, not at the unit, so this position is already a
    // .debug_info offset.
    out.dies = u.position();
    if (u.failed() || out.enc.version < 2 || out.enc.version > 5) out.enc.version = 0;  // unusable
    return true;
}

Slice<const u8> Unit::bytes(const Sections& s) const {
    Slice<const u8> unit;
    if (!sub_slice(s.debug_info, header_.offset, header_.end - header_.offset, unit)) return {};
    return unit;
}

RangeContext Unit::range_context(const Sections& s) const {
    return RangeContext{header_.enc, low_pc_, s.debug_addr, addr_base_};
}

bool Unit::read_header(const Sections& s) {
    if (!header_known_ && !header_broken_) {
        // The header is read into a separate object, so a failed read leaves header_ as it was.
        UnitHeader h;
        if (read_unit_header(s.debug_info, header_.offset, h)) {
            header_ = h;
            header_known_ = true;
        } else {
            header_broken_ = true;
        }
    }
    return header_known_;
}

bool Unit::ready(const Sections& s) {
    if (state_ != State::Fresh) return state_ == State::Ready;
    // Broken is set before any work, so each early return below leaves the unit broken and later
    // calls give up at once. Only the last step makes it Ready.
    state_ = State::Broken;
    if (!read_header(s)) return false;
    const Encoding& enc = header_.enc;
    if (enc.version == 0 || (enc.address_size != 4 && enc.address_size != 8)) return false;
    if (header_.unit_type != DW_UT_compile && header_.unit_type != DW_UT_partial &&
        header_.unit_type != DW_UT_skeleton)
        return false;
    if (!abbrevs_.parse(s.debug_abbrev, header_.abbrev_offset)) return false;
    Cursor c(bytes(s));
    c.seek(static_cast<usize>(header_.dies - header_.offset));
    const Abbrev* root = abbrevs_.find(c.uleb());
    DieAttrs root_;
    // read_die is called directly because read_die_at demands the Ready state, which is not
    // reached yet.
    if (root == nullptr || !read_die(c, *root, root_)) return false;
    auto base = [&](Slot slot, u64& out) {
        if (root_.has(slot) && is_number(root_.get(slot))) out = root_.get(slot).number;
    };
    // The bases must be set before low_pc and comp_dir are resolved: an indexed address needs
    // addr_base_ and an indexed string needs str_offsets_base_, wherever those attributes stand in
    // the root entry.
    base(DieAttrs::StrOffsetsBase, str_offsets_base_);
    base(DieAttrs::AddrBase, addr_base_);
    base(DieAttrs::RnglistsBase, rnglists_base_);
    // An unresolvable low_pc does not break the unit; range lists then start from base 0.
    if (root_.has(DieAttrs::LowPc) && !address(s, root_.get(DieAttrs::LowPc), low_pc_)) low_pc_ = 0;
    if (root_.has(DieAttrs::CompDir)) comp_dir_ = string(s, root_.get(DieAttrs::CompDir));
    if (root_.has(DieAttrs::StmtList) && is_number(root_.get(DieAttrs::StmtList))) {
        has_stmt_list_ = true;
        stmt_list_ = root_.get(DieAttrs::StmtList).number;
    }
    state_ = State::Ready;
    return true;
}

bool Unit::read_die(Cursor& c, const Abbrev& a, DieAttrs& out) const {
    out.tag = a.tag;
    out.has_children = a.has_children;
    // Only the mask is reset. Walk reuses one DieAttrs for many entries, so a slot whose bit is
    // clear may still hold an earlier entry's value.
    out.present = 0;
    AttrValue ignored;
    for (const AttrForm& attr : abbrevs_.attrs(a)) {
        const u8 slot = slot_of(attr.name);
        // Values are packed with no lengths between them, so even an unwanted attribute has to be
        // decoded to find where the next one starts.
        AttrValue& into = slot < DieAttrs::SLOT_COUNT ? out.values[slot] : ignored;
        if (!read_attr_value(c, attr.form, attr.implicit, header_.enc, into)) return false;
        if (slot < DieAttrs::SLOT_COUNT) out.present |= u32{1} << slot;
    }
    return !c.failed();
}

bool Unit::read_die_at(const Sections& s, u64 offset, DieAttrs& out) const {
    if (state_ != State::Ready || offset < header_.dies || offset >= header_.end) return false;
    Cursor c(bytes(s));
    c.seek(static_cast<usize>(offset - header_.offset));
    const Abbrev* a = abbrevs_.find(c.uleb());
    return a != nullptr && read_die(c, *a, out);
}

Slice<const u8> Unit::string(const Sections& s, const AttrValue& v) const {
    switch (v.kind) {
        case AttrValue::Kind::String:
            return v.bytes;
        case AttrValue::Kind::StrOffset:
            return string_at(s.debug_str, v.number);
        case AttrValue::Kind::LineStrOffset:
            return string_at(s.debug_line_str, v.number);
        // The index picks an entry of .debug_str_offsets, which in turn holds an offset into
        // .debug_str: in a 32-bit unit with base 8, index 3 reads the 4 bytes at 8 + 3 * 4 = 20.
        case AttrValue::Kind::StrIndex: {
            const u64 size = header_.enc.offset64 ? 8 : 4;
            if (v.number > (~u64{0} - str_offsets_base_) / size) return {};
            Slice<const u8> entry;
            if (!sub_slice(s.debug_str_offsets, str_offsets_base_ + v.number * size, size, entry)) return {};
            Cursor c(entry);
            return string_at(s.debug_str, size == 8 ? c.u64_le() : c.u32_le());
        }
        default:
            return {};
    }
}

bool Unit::reference(const AttrValue& v, u64 info_len, u64& offset) const {
    if (v.kind == AttrValue::Kind::UnitRef) {
        // A unit reference counts from the unit's header, so one pointing into the header itself
        // is refused below.
        if (v.number >= header_.end - header_.offset) return false;
        offset = header_.offset + v.number;
        return offset >= header_.dies;
    }
    // This kind counts from the start of .debug_info and may lead into another unit, so it is
    // checked only against the section's length.
    if (v.kind == AttrValue::Kind::InfoRef) {
        offset = v.number;
        return offset < info_len;
    }
    return false;
}

bool Unit::address(const Sections& s, const AttrValue& v, u64& out) const {
    if (v.kind == AttrValue::Kind::Address) {
        out = v.number;
        return true;
    }
    if (v.kind == AttrValue::Kind::AddressIndex) return address_at_index(range_context(s), v.number, out);
    return false;
}

// Ranges take precedence over a low and high pair. True can come with nothing appended, for
// instance for an empty list or a zero size, so walk also checks the count.
bool Unit::die_ranges(const Sections& s, const DieAttrs& d, Vec<Range>& out) const {
    if (d.has(DieAttrs::Ranges)) {
        const AttrValue& v = d.get(DieAttrs::Ranges);
        u64 offset = 0;
        if (v.kind == AttrValue::Kind::RangeListIndex) {
            if (!range_list_offset(s.debug_rnglists, rnglists_base_, v.number, header_.enc.offset64, offset))
                return false;
        } else if (is_number(v)) {
            offset = v.number;
        } else {
            return false;
        }
        const Slice<const u8> section = header_.enc.version >= 5 ? s.debug_rnglists : s.debug_ranges;
        return read_range_list(section, offset, range_context(s), out);
    }
    if (!d.has(DieAttrs::LowPc)) return false;
    u64 low = 0;
    if (!address(s, d.get(DieAttrs::LowPc), low)) return false;
    u64 high = low + 1;  // a lone low_pc: one address
    if (d.has(DieAttrs::HighPc)) {
        const AttrValue& h = d.get(DieAttrs::HighPc);
        // A constant high_pc is a size: low 0x1000 with constant 0x20 gives [0x1000, 0x1020). In
        // an address form it is the end itself.
        if (h.kind == AttrValue::Kind::Constant) {
            high = h.number > ~u64{0} - low ? ~u64{0} : low + h.number;
        } else if (!address(s, h, high)) {
            return false;
        }
    }
    if (low < high) out.push(Range{low, high});
    return true;
}

bool Unit::root_ranges(const Sections& s, Vec<Range>& out) {
    DieAttrs root;
    // The order matters: ready() sets header_.dies and the Ready state that read_die_at relies on.
    // The root is read again because ready() does not keep its attributes.
    return ready(s) && read_die_at(s, header_.dies, root) && die_ranges(s, root, out);
}

bool Unit::functions(const Sections& s) {
    if (walk_ == Walk::NotYet) {
        walk_ = ready(s) && walk(s) ? Walk::Done : Walk::Broken;
        // A walk that fails midway has already filled parts of these tables, so they are emptied
        // rather than left half built.
        if (walk_ == Walk::Broken) {
            functions_ = Vec<Function>();
            inlined_ = Vec<Inlined>();
            inlined_ranges_ = Vec<Range>();
            function_ranges_ = Vec<FunctionRange>();
        }
    }
    return walk_ == Walk::Done;
}

// One pass over the unit's entries. Each subprogram with code becomes a
// function; each inlined call with code inside it is recorded in tree order
// with its depth and the size of its subtree, so that a lookup can step
// over the calls that do not contain its address.
bool Unit::walk(const Sections& s) {
    struct Open {
        u32 function;  // the function the entry's children belong to, or NONE
        u32 depth;     // inlining depth inside that function
        u32 inlined;   // the entry's own record when it is an inlined call
        u32 counted;   // the function's count of inlined calls after this one
    };
    Cursor c(bytes(s));
    c.seek(static_cast<usize>(header_.dies - header_.offset));
    Vec<Open> stack;
    Vec<u32> owner;  // the function of each inlined record
    Vec<Range> scratch;
    bool nested_functions = false;
    DieAttrs d;
    while (!c.at_end()) {
        const usize position = c.position();
        const u64 code = c.uleb();
        if (c.failed()) return false;
        if (code == 0) {
            if (stack.len() == 0) continue;  // padding after the root
            // A zero code ends the innermost open list of children. For an inlined call the
            // subtree is the number of calls its function gained since: with A holding B and C, A
            // is counted at 1 and closes at 3, so its subtree is 2.
            const Open closed = stack.pop().value();
            if (closed.inlined != NONE)
                inlined_[closed.inlined].subtree = functions_[closed.function].inlined_count - closed.counted;
            continue;
        }
        const Abbrev* a = abbrevs_.find(code);
        if (a == nullptr || !read_die(c, *a, d)) return false;
        const u64 die = header_.offset + position;
        // An entry starts with its parent's function and depth, so calls inside lexical blocks
        // still reach the enclosing function. The inlined record is cleared, otherwise closing a
        // block would overwrite the subtree of the call around it.
        Open entry = stack.len() == 0 ? Open{NONE, 0, NONE, 0} : stack[stack.len() - 1];
        entry.inlined = NONE;
        if (d.tag == DW_TAG_subprogram) {
            scratch.clear();
            // A subprogram without code, such as a declaration, stays at NONE, so calls below it
            // are not credited to an outer function.
            entry.function = NONE;
            entry.depth = 0;
            if (die_ranges(s, d, scratch) && scratch.len() != 0) {
                if (stack.len() != 0 && stack[stack.len() - 1].function != NONE) nested_functions = true;
                const u32 f = static_cast<u32>(functions_.len());
                functions_.push(Function{die, 0, 0});
                // A function split into several pieces gets one entry per range, all with the same
                // index.
                for (const Range& r : scratch) function_ranges_.push(FunctionRange{r.begin, r.end, f});
                entry.function = f;
            }
        } else if (d.tag == DW_TAG_inlined_subroutine && entry.function != NONE) {
            scratch.clear();
            if (die_ranges(s, d, scratch) && scratch.len() != 0) {
                const u32 i = static_cast<u32>(inlined_.len());
                auto number = [&](Slot slot) {
                    return d.has(slot) && is_number(d.get(slot)) ? d.get(slot).number : 0;
                };
                // The index of the first range is taken before the ranges are appended below.
                // Absent call attributes become 0.
                inlined_.push(Inlined{die, entry.depth + 1, 0, static_cast<u32>(inlined_ranges_.len()),
                                      static_cast<u32>(scratch.len()), number(DieAttrs::CallFile),
                                      clamp32(number(DieAttrs::CallLine)), clamp32(number(DieAttrs::CallColumn))});
                inlined_ranges_.extend_from_slice(scratch.as_slice());
                owner.push(entry.function);
                Function& f = functions_[entry.function];
                f.inlined_count += 1;
                entry.depth += 1;
                entry.inlined = i;
                entry.counted = f.inlined_count;
            } else {
                entry.function = NONE;  // a call without code holds no code either
            }
        }
        // An entry without children has no closing zero code, so pushing it would unbalance the
        // stack.
        if (!a->has_children) continue;
        u64 sibling = 0;
        // The jump must go forward and stay inside the unit, which rules out looping on a bad
        // reference. Nothing is pushed, since the closing zero code is skipped with the children;
        // without a usable sibling the children are simply walked.
        if (!may_hold_code(d.tag) && d.has(DieAttrs::Sibling) &&
            reference(d.get(DieAttrs::Sibling), s.debug_info.len(), sibling) && sibling > die && sibling < header_.end) {
            c.seek(static_cast<usize>(sibling - header_.offset));
            continue;
        }
        if (stack.len() >= MAX_TREE_DEPTH) return false;
        stack.push(entry);
    }
    if (c.failed()) return false;

    // A function's inlined calls sit together in tree order. A function
    // defined inside another interleaves its calls with the outer one's:
    // group them by function, keeping the order within each.
    if (nested_functions) {
        Vec<u32> order = Vec<u32>::with_capacity(inlined_.len());
        for (u32 i = 0; i < inlined_.len(); ++i) order.push(i);
        // Comparing the positions on a tie keeps tree order within a function although the sort is
        // unstable. Owners 0, 1, 0 give the order 0, 2, 1.
        slice::sort_unstable_by(order.as_mut_slice(), [&](u32 x, u32 y) {
            return owner[x] != owner[y] ? owner[x] < owner[y] : x < y;
        });
        Vec<Inlined> grouped = Vec<Inlined>::with_capacity(inlined_.len());
        Vec<u32> grouped_owner = Vec<u32>::with_capacity(inlined_.len());
        for (u32 i : order) {
            grouped.push(inlined_[i]);
            grouped_owner.push(owner[i]);
        }
        // Records can move freely: each carries the position and count of its own ranges, and its
        // subtree counts only calls of the same function. The owners must be permuted alike, as
        // the loop below reads them.
        inlined_ = static_cast<Vec<Inlined>&&>(grouped);
        owner = static_cast<Vec<u32>&&>(grouped_owner);
    }
    // Running backwards makes the lowest index the last one written: owners 0, 0, 1 set function 1
    // to 2, then function 0 to 1 and finally to 0. Functions without inlined calls keep 0.
    for (u32 i = inlined_.len(); i > 0; --i) functions_[owner[i - 1]].first_inlined = i - 1;
    slice::sort_unstable_by(function_ranges_.as_mut_slice(), [](const FunctionRange& x, const FunctionRange& y) {
        return x.begin != y.begin ? x.begin < y.begin : x.function < y.function;
    });
    return true;
}

// Null means the unit is unusable or names no line table; a malformed table still gives a pointer,
// to an empty one. The pointer refers to a member, so it must not outlive the unit.
const UnitLines* Unit::lines(const Sections& s) {
    if (!lines_read_) {
        lines_read_ = true;
        if (ready(s) && has_stmt_list_) {
            lines_ = UnitLines::parse(LineSections{s.debug_line, s.debug_line_str, s.debug_str}, stmt_list_,
                                      comp_dir_);
            has_lines_ = true;
        }
    }
    return has_lines_ ? &lines_ : nullptr;
}

}  // namespace quon::symbolize::dwarf
