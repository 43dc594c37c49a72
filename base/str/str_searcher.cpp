#include "base/str/str_searcher.hpp"

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/str/escape.hpp"
#include "base/str/utf8_decode.hpp"

namespace quon::text {
namespace {

// Length of the character starting at byte `i` of valid UTF-8.
usize char_len_at(const u8* p) {
    const u8 b = *p;
    return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// Length of the character ending just before byte `i` of valid UTF-8.
usize char_len_before(const u8* bytes, usize i) {
    usize k = 1;
    while (detail::is_continuation_byte(bytes[i - k])) ++k;
    return k;
}

StrSearcherImpl make_impl(str haystack, str needle) {
    if (needle.is_empty()) return StrSearcherImpl(EmptyNeedle(haystack.len()));
    return StrSearcherImpl(TwoWaySearcher(needle.bytes(), needle.len(), haystack.len()));
}

}  // namespace

// Both directions share one exhaustion mark: `position` past `end`.
//
// When the cursors meet, the boundary between them belongs to both ends; it
// is reported once, by whichever end reaches it first. So a match at the
// meeting point clears the other end's match flag, and a step that makes the
// cursors meet inherits the other end's flag: if that end has already
// reported the boundary, this end has nothing left but its `Done`.
SearchStep EmptyNeedle::next(str haystack) {
    if (position > end) return SearchStep::done();
    const bool is_match = is_match_fw;
    is_match_fw = !is_match_fw;
    if (is_match) {
        if (position == end) is_match_bw = false;
        return SearchStep::match(position, position);
    }
    if (position == end) {
        position = end + 1;  // past the end: done from now on
        return SearchStep::done();
    }
    const usize start = position;
    position += char_len_at(haystack.bytes() + position);
    if (position == end) is_match_fw = is_match_bw;
    return SearchStep::reject(start, position);
}

SearchStep EmptyNeedle::next_back(str haystack) {
    if (position > end) return SearchStep::done();
    const bool is_match = is_match_bw;
    is_match_bw = !is_match_bw;
    if (is_match) {
        if (end == position) is_match_fw = false;
        return SearchStep::match(end, end);
    }
    if (end == position) {
        position = end + 1;
        return SearchStep::done();
    }
    const usize stop = end;
    end -= char_len_before(haystack.bytes(), end);
    if (end == position) is_match_bw = is_match_fw;
    return SearchStep::reject(end, stop);
}

StrSearcher::StrSearcher(str haystack, str needle)
    : haystack_(haystack),
      needle_(needle),
      searcher_(make_impl(haystack, needle)),
      finger_(0),
      finger_back_(haystack.len()),
      pending_(None),
      pending_back_(None) {}

Option<Match> StrSearcher::next_match() {
    if (searcher_.kind() == StrSearcherImpl::Kind::Empty) {
        for (;;) {
            const SearchStep s = searcher_.empty().next(haystack_);
            if (s.kind == SearchStep::Kind::Match) return Some(Match{s.start, s.end});
            if (s.kind == SearchStep::Kind::Done) return None;
        }
    }
    if (pending_.is_some()) {
        Match m = pending_.value();
        pending_ = None;
        finger_ = m.end;
        return Some(m);
    }
    Option<Match> m = searcher_.two_way().next_match(haystack_.bytes(), needle_.bytes(), needle_.len());
    finger_ = m.is_some() ? m.value().end : searcher_.two_way().position;
    return m;
}

Option<Match> StrSearcher::next_match_back() {
    if (searcher_.kind() == StrSearcherImpl::Kind::Empty) {
        for (;;) {
            const SearchStep s = searcher_.empty().next_back(haystack_);
            if (s.kind == SearchStep::Kind::Match) return Some(Match{s.start, s.end});
            if (s.kind == SearchStep::Kind::Done) return None;
        }
    }
    if (pending_back_.is_some()) {
        Match m = pending_back_.value();
        pending_back_ = None;
        finger_back_ = m.start;
        return Some(m);
    }
    Option<Match> m = searcher_.two_way().next_match_back(haystack_.bytes(), needle_.bytes(), needle_.len());
    finger_back_ = m.is_some() ? m.value().start : searcher_.two_way().end;
    return m;
}

SearchStep StrSearcher::next() {
    if (searcher_.kind() == StrSearcherImpl::Kind::Empty) return searcher_.empty().next(haystack_);
    const usize from = finger_;
    if (pending_.is_none()) {
        pending_ = searcher_.two_way().next_match(haystack_.bytes(), needle_.bytes(), needle_.len());
        if (pending_.is_none()) {
            // No more matches: the rest up to the backward finger is one Reject.
            const usize limit = finger_back_ > from ? finger_back_ : from;
            finger_ = limit;
            return limit > from ? SearchStep::reject(from, limit) : SearchStep::done();
        }
    }
    const Match m = pending_.value();
    if (m.start > from) {
        finger_ = m.start;
        return SearchStep::reject(from, m.start);
    }
    pending_ = None;
    finger_ = m.end;
    return SearchStep::match(m.start, m.end);
}

SearchStep StrSearcher::next_back() {
    if (searcher_.kind() == StrSearcherImpl::Kind::Empty) return searcher_.empty().next_back(haystack_);
    const usize to = finger_back_;
    if (pending_back_.is_none()) {
        pending_back_ = searcher_.two_way().next_match_back(haystack_.bytes(), needle_.bytes(), needle_.len());
        if (pending_back_.is_none()) {
            const usize limit = finger_ < to ? finger_ : to;
            finger_back_ = limit;
            return limit < to ? SearchStep::reject(limit, to) : SearchStep::done();
        }
    }
    const Match m = pending_back_.value();
    if (m.end < to) {
        finger_back_ = m.end;
        return SearchStep::reject(m.end, to);
    }
    pending_back_ = None;
    finger_back_ = m.start;
    return SearchStep::match(m.start, m.end);
}

}  // namespace quon::text

namespace quon::fmt {

Result Impl<text::EmptyNeedle, Debug>::fmt(const text::EmptyNeedle& e, Formatter& f) {
    return f.debug_struct("EmptyNeedle")
        .field("position", e.position)
        .field("end", e.end)
        .field("is_match_fw", e.is_match_fw)
        .field("is_match_bw", e.is_match_bw)
        .finish();
}

Result Impl<text::StrSearcherImpl, Debug>::fmt(const text::StrSearcherImpl& s, Formatter& f) {
    if (s.kind() == text::StrSearcherImpl::Kind::Empty) return f.debug_tuple("Empty").field(s.empty()).finish();
    return f.debug_tuple("TwoWay").field(s.two_way()).finish();
}

Result Impl<text::StrSearcher, Debug>::fmt(const text::StrSearcher& s, Formatter& f) {
    return f.debug_struct("StrSearcher")
        .field("haystack", s.haystack())
        .field("needle", s.needle())
        .field("searcher", s.searcher())
        .finish();
}

}  // namespace quon::fmt
