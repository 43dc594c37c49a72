/*
 * Decodes one abbreviation table into two flat lists, one of abbreviations and one of the
 * attributes they all share, then answers lookups by code. parse() must succeed before find() is
 * used, because it puts the codes in order and decides whether a code can serve directly as an
 * index.
 */
#include "hosted/symbolize/dwarf_abbrev.hpp"

#include "base/slice/sort.hpp"
#include "hosted/symbolize/cursor.hpp"
#include "hosted/symbolize/dwarf_constants.hpp"

namespace quon::symbolize::dwarf {

namespace {

// Bounds on one table, far above what compilers emit; they keep a damaged
// count from turning into a long loop or a large allocation.
constexpr usize MAX_ABBREVS = 1 << 20;
constexpr usize MAX_ATTRS_PER_ABBREV = 1 << 10;

}  // namespace

bool AbbrevTable::parse(Slice<const u8> section, u64 offset) {
    abbrevs_.clear();
    attrs_.clear();
    if (offset > section.len()) return false;
    Cursor c(section);
    c.seek(static_cast<usize>(offset));
    for (;;) {
        const u64 code = c.uleb();
        if (c.failed()) return false;
        if (code == 0) break;
        if (abbrevs_.len() >= MAX_ABBREVS) return false;
        const u64 tag = c.uleb();
        const bool has_children = c.u8_() != 0;
        const usize first = attrs_.len();
        for (;;) {
            const u64 name = c.uleb();
            const u64 form = c.uleb();
            if (c.failed()) return false;
            if (name == 0 && form == 0) break;
            // This constant sits in the table itself, not in the entries, so it must be consumed
            // here or the next pair would be misread.
            const i64 implicit = form == DW_FORM_implicit_const ? c.sleb() : 0;
            if (attrs_.len() - first >= MAX_ATTRS_PER_ABBREV) return false;
            attrs_.push(AttrForm{name, form, implicit});
        }
        if (c.failed()) return false;
        // An index, not a pointer, since attrs_ may move as it grows.
        abbrevs_.push(Abbrev{code, tag, has_children, static_cast<u32>(first), static_cast<u32>(attrs_.len() - first)});
    }
    bool sorted = true;
    for (usize i = 1; i < abbrevs_.len() && sorted; ++i) sorted = abbrevs_[i - 1].code < abbrevs_[i].code;
    if (!sorted) slice::sort_unstable_by(abbrevs_.as_mut_slice(), [](const Abbrev& a, const Abbrev& b) { return a.code < b.code; });
    dense_ = true;
    // With codes 1, 2, 3 the table is dense and find(3) is simply abbrevs_[2]; codes 1, 2, 5 need
    // the binary search.
    for (usize i = 0; i < abbrevs_.len() && dense_; ++i) dense_ = abbrevs_[i].code == i + 1;
    return true;
}

const Abbrev* AbbrevTable::find(u64 code) const {
    // Code 0 ends a list and has no abbreviation, so it is ruled out before the subtraction.
    if (dense_) return code >= 1 && code <= abbrevs_.len() ? &abbrevs_[static_cast<usize>(code - 1)] : nullptr;
    usize lo = 0;
    usize hi = abbrevs_.len();
    while (lo < hi) {
        const usize mid = lo + (hi - lo) / 2;
        if (abbrevs_[mid].code < code) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < abbrevs_.len() && abbrevs_[lo].code == code ? &abbrevs_[lo] : nullptr;
}

}  // namespace quon::symbolize::dwarf
