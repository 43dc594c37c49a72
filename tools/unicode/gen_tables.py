#!/usr/bin/env python3
"""Generates the library's Unicode 13.0.0 tables and the reference file of
the exhaustive test from the Unicode Character Database.

Usage:
    npm install --prefix /tmp/ucd @unicode/unicode-13.0.0@2.0.7
    python3 tools/unicode/gen_tables.py /tmp/ucd [output root, default: the repository]

Writes, relative to the output root:
    base/unicode/tables.inc         property sets and case-conversion tables
    base/chars/printable_tables.inc the printable test's tables
    tests/data/unicode-13.0.0.txt   the sets and mappings as plain range and
                                    pair lists, straight from the data (never
                                    from the encoded tables), for the test that
                                    walks every code point

Encodings:
  Skip search. The set becomes the alternating list of range lengths
  (outside, inside, outside, ...) from 0 up to 0x110000. Every length that
  does not fit in a byte ends a header: its P is the code point where that
  long range ends, and the long range itself is stored as a 0 placeholder,
  the last offset of its header. The lookup reads at most count - 1 offsets
  of a header, so it never reads a placeholder; landing on it means the code
  point lies in the long range. The placeholder keeps its slot, so the
  inside/outside parity (odd index = inside) holds across headers. The last
  header always ends at 0x110000.

  Bitset. One 64-bit word per 64 code points up to the block of 1024 that
  holds the last member. Blocks become chunks of 16 word indices (distinct
  chunks stored once). Distinct words are split greedily into canonical
  words, stored as they are, and mapped words, derived from a canonical one
  by an optional inversion and then a right shift or a left rotation: the
  word that derives the most of the words still unassigned becomes canonical
  next (the numerically largest among equals), until every word is assigned.

  Printable. Non-printable code points below 0x20000, split by plane: runs
  of one or two become singletons (grouped by high byte), longer runs become
  the alternating printable / not printable length list. Non-printable runs
  from 0x20000 on are emitted as explicit ranges.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ucd  # noqa: E402

END = 0x110000
REGENERATE = "npm install --prefix /tmp/ucd @unicode/unicode-13.0.0@2.0.7 && python3 tools/unicode/gen_tables.py /tmp/ucd"
SOURCE = "the Unicode 13.0.0 Character Database (npm package @unicode/unicode-13.0.0)"


# ----------------------------------------------------------------------------
# Sets

def to_ranges(points):
    """Sorted half-open ranges of a set of code points."""
    out = []
    for cp in sorted(points):
        if out and out[-1][1] == cp:
            out[-1][1] = cp + 1
        else:
            out.append([cp, cp + 1])
    return [tuple(r) for r in out]


def load_sets(db):
    numeric = db.category("Decimal_Number") | db.category("Letter_Number") | db.category("Other_Number")
    not_printable = set()
    for category in ("Control", "Format", "Surrogate", "Private_Use", "Unassigned",
                     "Line_Separator", "Paragraph_Separator", "Space_Separator"):
        not_printable |= db.category(category)
    not_printable.discard(0x20)
    printable = set(range(END)) - not_printable
    return {
        "alphabetic": db.binary("Alphabetic"),
        "case_ignorable": db.binary("Case_Ignorable"),
        "cased": db.binary("Cased"),
        "cc": db.category("Control"),
        "grapheme_extend": db.binary("Grapheme_Extend"),
        "lowercase": db.binary("Lowercase"),
        "n": numeric,
        "uppercase": db.binary("Uppercase"),
        "white_space": db.binary("White_Space"),
        "printable": printable,
    }


SKIP_SEARCH = ("alphabetic", "case_ignorable", "cased", "grapheme_extend", "n", "white_space")
BITSET = ("lowercase", "uppercase")


# ----------------------------------------------------------------------------
# Skip search

def skip_search(points):
    """(headers, offsets) of the skip-search encoding of a set."""
    lengths = []
    last = 0
    for a, b in to_ranges(points):
        lengths += [a - last, b - a]
        last = b
    lengths.append(END - last)

    headers, offsets = [], []
    start, position = 0, 0
    for i, length in enumerate(lengths):
        position += length
        if length > 0xFF or i == len(lengths) - 1:
            offsets.append(0)  # placeholder: the range running up to P
            headers.append((start, position))
            start = len(offsets)
        else:
            offsets.append(length)
    assert headers[-1][1] == END
    assert len(offsets) < (1 << 11), "offset index does not fit in 11 bits"
    return [(index << 21) | p for index, p in headers], offsets


def check_skip_search(points, headers, offsets):
    """Runs the lookup over every code point and compares with the set."""
    members = set(points)
    prefixes = [h & 0x1FFFFF for h in headers]
    h = 0
    for c in range(END):
        while prefixes[h] <= c:
            h += 1
        start = headers[h] >> 21
        stop = (headers[h + 1] >> 21) if h + 1 < len(headers) else len(offsets)
        base = prefixes[h - 1] if h > 0 else 0
        t, k, total = c - base, start, 0
        for _ in range(stop - start - 1):
            total += offsets[k]
            if total > t:
                break
            k += 1
        assert (k % 2 == 1) == (c in members), hex(c)


# ----------------------------------------------------------------------------
# Bitset

MASK64 = (1 << 64) - 1


def rotate_left(w, r):
    return ((w << r) | (w >> (64 - r))) & MASK64 if r else w


def derivations(word):
    """Every (derived word, mapping byte) of one canonical word, in a fixed order."""
    for invert in (False, True):
        base = (~word) & MASK64 if invert else word
        flag = 0x40 if invert else 0
        for r in range(64):
            yield rotate_left(base, r), flag | r
        for s in range(64):
            yield base >> s, flag | 0x80 | s


def apply_mapping(word, m):
    if m & 0x40:
        word = (~word) & MASK64
    return word >> (m & 63) if m & 0x80 else rotate_left(word, m & 63)


def bitset(points):
    blocks = (max(points) >> 10) + 1
    words = [0] * (blocks * 16)
    for c in points:
        words[c >> 6] |= 1 << (c & 63)
    unique = set(words)

    # Which unique words each word derives (first mapping byte found).
    derives = {}
    for a in unique:
        found = {}
        for w, m in derivations(a):
            if w != a and w in unique and w not in found:
                found[w] = m
        derives[a] = found

    canonical, mapped = [], {}
    remaining = set(unique)
    while remaining:
        best = max(remaining, key=lambda a: (sum(1 for b in derives[a] if b in remaining), a))
        canonical.append(best)
        remaining.discard(best)
        for b, m in derives[best].items():
            if b in remaining:
                mapped[b] = (best, m)
                remaining.discard(b)

    canonical.sort()
    canonical_index = {w: i for i, w in enumerate(canonical)}
    mapped_words = sorted(mapped)
    word_index = dict(canonical_index)
    mapping = []
    for w in mapped_words:
        source, m = mapped[w]
        word_index[w] = len(canonical) + len(mapping)
        mapping.append((canonical_index[source], m))
        assert apply_mapping(source, m) == w
    assert len(word_index) <= 256

    chunks, chunk_index, chunk_map = [], {}, []
    for b in range(blocks):
        chunk = tuple(word_index[w] for w in words[b * 16:(b + 1) * 16])
        if chunk not in chunk_index:
            chunk_index[chunk] = len(chunks)
            chunks.append(chunk)
        chunk_map.append(chunk_index[chunk])
    assert len(chunks) <= 256
    return chunk_map, chunks, canonical, mapping


def check_bitset(points, chunk_map, chunks, canonical, mapping):
    members = set(points)
    for c in range(END):
        if (c >> 10) >= len(chunk_map):
            found = False
        else:
            w = chunks[chunk_map[c >> 10]][(c >> 6) & 15]
            if w < len(canonical):
                word = canonical[w]
            else:
                i, m = mapping[w - len(canonical)]
                word = apply_mapping(canonical[i], m)
            found = bool((word >> (c & 63)) & 1)
        assert found == (c in members), hex(c)


# ----------------------------------------------------------------------------
# Printable

def printable_tables(printable):
    not_printable = set(range(END)) - printable
    singletons = ([], [])
    normal = ([], [])
    beyond = []
    for a, b in to_ranges(not_printable):
        if a >= 0x20000:
            beyond.append((a, b))
            continue
        plane = a >> 16
        assert (b - 1) >> 16 == plane, "a range crosses a plane boundary"
        if b - a <= 2:
            singletons[plane].extend(x & 0xFFFF for x in range(a, b))
        else:
            normal[plane].append((a & 0xFFFF, b - a))

    def group(values):
        uppers, lowers = [], []
        for x in values:
            if uppers and uppers[-1][0] == x >> 8:
                uppers[-1][1] += 1
            else:
                uppers.append([x >> 8, 1])
            lowers.append(x & 0xFF)
        assert all(count < 256 for _, count in uppers)
        return [tuple(u) for u in uppers], lowers

    def lengths(runs):
        out, previous = [], 0
        for start, count in runs:
            for length in (start - previous, count):
                assert length < 0x8000
                out += [0x80 | (length >> 8), length & 0xFF] if length > 0x7F else [length]
            previous = start + count
        return out

    planes = []
    for plane in (0, 1):
        uppers, lowers = group(singletons[plane])
        planes.append((uppers, lowers, lengths(normal[plane])))
    assert beyond[-1][1] == END
    return planes, beyond[:-1], beyond[-1][0]


def check_printable(printable, planes, beyond, end):
    def table_check(x, uppers, lowers, ranges):
        hi, start = x >> 8, 0
        for upper, count in uppers:
            if upper == hi and (x & 0xFF) in lowers[start:start + count]:
                return False
            if upper > hi:
                break
            start += count
        result, i = True, 0
        while i < len(ranges):
            v = ranges[i]
            i += 1
            if v & 0x80:
                v = ((v & 0x7F) << 8) | ranges[i]
                i += 1
            x -= v
            if x < 0:
                break
            result = not result
        return result

    for c in range(END):
        if c < 0x20000:
            found = table_check(c & 0xFFFF, *planes[c >> 16])
        else:
            found = c < end and not any(a <= c < b for a, b in beyond)
        assert found == (c in printable), hex(c)


# ----------------------------------------------------------------------------
# Case conversion

def case_table(mapping):
    entries = []
    for key in sorted(mapping):
        to = mapping[key]
        assert 1 <= len(to) <= 3 and all(t != 0 for t in to)
        entries.append((key, tuple(to) + (0,) * (3 - len(to))))
    return entries


# ----------------------------------------------------------------------------
# Output

def header(what):
    return ("// %s\n//\n// Generated by tools/unicode/gen_tables.py from %s.\n"
            "// Do not edit; regenerate with\n//   %s\n" % (what, SOURCE, REGENERATE))


def array_body(values, per_line, width, indent="    "):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ", ".join("0x%0*x" % (width, v) for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def emit_unicode_tables(sets):
    out = [header("Unicode 13.0.0 property sets and case-conversion tables."), ""]
    out.append("// Included by base/unicode/tables.cpp (and by tests that check the table")
    out.append("// shapes); every array has internal linkage.")
    out.append("")
    out.append("namespace quon::unicode {")
    for name in SKIP_SEARCH:
        headers, offsets = skip_search(sets[name])
        check_skip_search(sets[name], headers, offsets)
        out.append("")
        out.append("namespace %s {" % name)
        out.append("constexpr u32 SHORT_OFFSET_RUNS[%d] = {" % len(headers))
        out.append(array_body(headers, 6, 8))
        out.append("};")
        out.append("constexpr u8 OFFSETS[%d] = {" % len(offsets))
        out.append(array_body(offsets, 16, 2))
        out.append("};")
        out.append("}  // namespace %s" % name)
    for name in BITSET:
        chunk_map, chunks, canonical, mapping = bitset(sets[name])
        check_bitset(sets[name], chunk_map, chunks, canonical, mapping)
        out.append("")
        out.append("namespace %s {" % name)
        out.append("constexpr u8 BITSET_CHUNKS_MAP[%d] = {" % len(chunk_map))
        out.append(array_body(chunk_map, 16, 2))
        out.append("};")
        out.append("constexpr u8 BITSET_INDEX_CHUNKS[%d][16] = {" % len(chunks))
        for chunk in chunks:
            out.append("    {" + ", ".join("0x%02x" % v for v in chunk) + "},")
        out.append("};")
        out.append("constexpr u64 BITSET_CANONICAL[%d] = {" % len(canonical))
        out.append(array_body(canonical, 3, 16))
        out.append("};")
        out.append("constexpr u8 BITSET_MAPPING[%d][2] = {" % len(mapping))
        for i in range(0, len(mapping), 6):
            out.append("    " + " ".join("{%d, 0x%02x}," % m for m in mapping[i:i + 6]))
        out.append("};")
        out.append("}  // namespace %s" % name)
    out.append("")
    out.append("namespace conversions {")
    for name, table in (("TO_LOWER_TABLE", case_table(sets["lower"])), ("TO_UPPER_TABLE", case_table(sets["upper"]))):
        out.append("constexpr CaseTableEntry %s[%d] = {" % (name, len(table)))
        for key, to in table:
            out.append("    {0x%04x, {0x%04x, 0x%04x, 0x%04x}}," % ((key,) + to))
        out.append("};")
    out.append("}  // namespace conversions")
    out.append("")
    out.append("}  // namespace quon::unicode")
    return "\n".join(out) + "\n"


def emit_printable_tables(printable):
    planes, beyond, end = printable_tables(printable)
    check_printable(printable, planes, beyond, end)
    out = [header("Tables of the printable test (Unicode 13.0.0)."), ""]
    out.append("// Included by base/chars/printable.cpp (and by tests that check the table")
    out.append("// shapes); every array has internal linkage.")
    out.append("")
    out.append("namespace quon::chars::printable_tables {")
    for plane, (uppers, lowers, ranges) in enumerate(planes):
        out.append("")
        out.append("constexpr u8 PRINTABLE_SINGLETONS_UPPER_%d[%d][2] = {" % (plane, len(uppers)))
        for i in range(0, len(uppers), 6):
            out.append("    " + " ".join("{0x%02x, %d}," % u for u in uppers[i:i + 6]))
        out.append("};")
        out.append("constexpr u8 PRINTABLE_SINGLETONS_LOWER_%d[%d] = {" % (plane, len(lowers)))
        out.append(array_body(lowers, 16, 2))
        out.append("};")
        out.append("constexpr u8 PRINTABLE_RANGES_%d[%d] = {" % (plane, len(ranges)))
        out.append(array_body(ranges, 16, 2))
        out.append("};")
    out.append("")
    out.append("// From U+20000 on: the non-printable ranges [first, last] below PRINTABLE_END;")
    out.append("// nothing at or above PRINTABLE_END is printable.")
    out.append("constexpr u32 NOT_PRINTABLE_BEYOND_PLANE_1[%d][2] = {" % len(beyond))
    for a, b in beyond:
        out.append("    {0x%05x, 0x%05x}," % (a, b - 1))
    out.append("};")
    out.append("constexpr u32 PRINTABLE_END = 0x%05x;" % end)
    out.append("")
    out.append("}  // namespace quon::chars::printable_tables")
    return "\n".join(out) + "\n"


def map_runs(mapping):
    """A case mapping as text items. One-character mappings with a common
    difference between key and result, at keys FIRST, FIRST + STEP, ... LAST,
    become 'FIRST-LAST/STEP:+DIFF' (or ':-DIFF'; a lone key drops '-LAST/STEP');
    longer mappings are written 'KEY=R1,R2[,R3]'."""
    items, run = [], None  # run: [first, last, step, diff]

    def flush():
        if run:
            first, last, step, diff = run
            sign = "+" if diff >= 0 else "-"
            span = "%x-%x/%x" % (first, last, step) if last != first else "%x" % first
            items.append("%s:%s%x" % (span, sign, abs(diff)))

    for key in sorted(mapping):
        to = mapping[key]
        if len(to) > 1:
            flush()
            run = None
            items.append("%x=%s" % (key, ",".join("%x" % t for t in to)))
            continue
        diff = to[0] - key
        if run and run[3] == diff and (run[0] == run[1] or key - run[1] == run[2]) and key - run[1] <= 2:
            run[2] = key - run[1]
            run[1] = key
        else:
            flush()
            run = [key, key, 1, diff]
    flush()
    return items


def emit_reference(sets):
    out = ["# Unicode 13.0.0 reference data for the test that walks every code point.",
           "# Written by tools/unicode/gen_tables.py straight from %s;" % SOURCE,
           "# never derived from the encoded tables. Regenerate with",
           "#   " + REGENERATE,
           "#",
           "# 'set NAME' is followed by lines of half-open ranges FIRST-END in hexadecimal;",
           "# 'map NAME' is followed by items covering each code point whose full mapping",
           "# is not itself: FIRST-LAST/STEP:+DIFF (or :-DIFF) maps the keys FIRST,",
           "# FIRST+STEP, ... LAST each to key + DIFF (a lone key is written KEY:+DIFF);",
           "# KEY=R1,R2[,R3] is a mapping to several code points. All numbers are",
           "# hexadecimal. 'end' closes a block."]
    for name in ("alphabetic", "case_ignorable", "cased", "cc", "grapheme_extend", "lowercase",
                 "n", "uppercase", "white_space", "printable"):
        out.append("set " + name)
        ranges = ["%x-%x" % r for r in to_ranges(sets[name])]
        for i in range(0, len(ranges), 8):
            out.append(" ".join(ranges[i:i + 8]))
        out.append("end")
    for name in ("lower", "upper"):
        out.append("map " + name)
        items = map_runs(sets[name])
        for i in range(0, len(items), 8):
            out.append(" ".join(items[i:i + 8]))
        out.append("end")
    return "\n".join(out) + "\n"


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    db = ucd.Database(argv[1])
    root = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    sets = load_sets(db)
    sets["lower"] = db.full_lower()
    sets["upper"] = db.full_upper()
    write(root, "base/unicode/tables.inc", emit_unicode_tables(sets))
    write(root, "base/chars/printable_tables.inc", emit_printable_tables(sets["printable"]))
    write(root, "tests/data/unicode-13.0.0.txt", emit_reference(sets))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
