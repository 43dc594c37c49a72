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
  Bitset. One 64-bit word per 64 code points up to the block of 1024 that
  holds the last member. Blocks become chunks of 16 word indices (distinct
  chunks stored once), and every distinct word is stored once, as it is: a
  lookup is three dependent reads.

  The generator can also build two smaller forms of a set, written into the
  comment above each property's tables for comparison:
  - the bitset with mapped words: distinct words split greedily into
    canonical words and words derived from one by an optional inversion and
    then a right shift or a left rotation (the word deriving the most of the
    words still unassigned becomes canonical next, the numerically largest
    among equals); a lookup of a derived word adds a branch and the
    derivation;
  - the skip search: the alternating list of range lengths (outside, inside,
    ...), cut into headers at every length beyond a byte; a lookup is a
    binary search of the headers and a walk over up to a few dozen lengths.

  Choice, per property. Bytes: bitset / with mapped words / skip search.
  Nanoseconds per lookup on the Greek, mixed-script and random BMP texts of
  the Unicode benchmark, each lookup a call into a shared library (g++ 12,
  -O3, x86-64 baseline; fastest of 300 timed passes): bitset / with mapped
  words / skip search. An empty function behind the same call took about
  3 ns, so the bitset costs little beyond the call.

    property          bytes               ns: Greek, mixed, BMP
    alphabetic        3053 / 2549 / 1599  3.9 3.2 3.2 / 4.6 3.6 3.7 / 13.6 12.7 16.5
    case_ignorable    2905 / 2539 /  949  3.1 3.2 3.2 / 3.5 3.6 3.6 / 11.0 10.9 17.6
    cased              933 /  789 /  359  3.2 3.1 3.2 / 3.8 3.9 3.8 / 12.0  9.5  8.2
    grapheme_extend   2545 / 2275 /  813  3.2 3.2 3.2 / 3.9 3.9 3.9 / 10.5  8.1 13.3
    n                 1263 / 1077 /  419  3.2 3.1 3.1 / 3.5 3.5 3.4 /  6.8  7.5  8.4
    white_space        141 /  129 /   37  3.1 3.0 3.0 / 3.5 3.6 3.6 /  5.3  5.3  4.8
    lowercase          987 /  867 / 1369  3.0 3.0 3.0 / 3.4 3.3 3.3 / 63.8 38.5 27.4
    uppercase          933 /  777 / 1359  3.6 3.5 3.5 / 4.2 4.3 4.6 / 24.2 29.3 37.6

  The bitset is the fastest form of every set, 1.4 to 21 times the skip
  search and 10 to 20% ahead of mapped words, and none takes more than
  3.1 KB (12.8 KB for all eight sets), so every property is a bitset. Every
  lookup sits on a per-character path (the predicates, the Debug escape, the
  final-sigma rule of the string conversion), so the bytes the smaller forms
  save do not pay for their lookups.

  Class index of a case table. Each code point gets a class byte: 0 for no
  entry, k for the one-character mapping code point + DELTAS[k], or one
  class per entry of several characters naming its row of the table.
  Classes are stored per run of 16 code points (distinct runs once), runs per
  chunk of 64 covering a block of 1024 (distinct chunks once), one chunk per
  block up to the block of the last key: four dependent reads, no search.
  Measured for the lower-case mapping, nanoseconds on the Greek, mixed and
  ASCII texts (as above): binary search of the table 9.0 8.8 8.7; a rank
  index (a bit per key in words of 64 code points, the key's row found by
  counting bits; 2497 bytes lower, 2558 upper) 3.7 3.3 2.8; the class index
  (2589 bytes lower, 3267 upper) 3.7 3.4 2.8. The class index is taken: as
  fast, and a hit costs a read and an add where the rank index counts bits
  in software (the baseline target has no population-count instruction).
  The lookup maps ASCII without any table; the generator checks that the
  tables' entries below U+0080 are exactly the 26 letters of the other case.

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


# The property tables, in the order they are written.
PROPERTIES = ("alphabetic", "case_ignorable", "cased", "grapheme_extend", "n", "white_space", "lowercase",
              "uppercase")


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


def bitset(points, mapped_words=True):
    """(chunk map, chunks, canonical words, mapping) of the bitset encoding of
    a set; without mapped words every distinct word is canonical and the
    mapping is empty."""
    blocks = (max(points) >> 10) + 1
    words = [0] * (blocks * 16)
    for c in points:
        words[c >> 6] |= 1 << (c & 63)
    unique = set(words)
    if not mapped_words:
        return bitset_chunks(words, sorted(unique), [], {w: i for i, w in enumerate(sorted(unique))})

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
    return bitset_chunks(words, canonical, mapping, word_index)


def bitset_chunks(words, canonical, mapping, word_index):
    assert len(word_index) <= 256, "word index does not fit in a byte"
    chunks, chunk_index, chunk_map = [], {}, []
    for b in range(len(words) // 16):
        chunk = tuple(word_index[w] for w in words[b * 16:(b + 1) * 16])
        if chunk not in chunk_index:
            chunk_index[chunk] = len(chunks)
            chunks.append(chunk)
        chunk_map.append(chunk_index[chunk])
    assert len(chunks) <= 256, "chunk index does not fit in a byte"
    return chunk_map, chunks, canonical, mapping


def bitset_bytes(chunk_map, chunks, canonical, mapping):
    return len(chunk_map) + 16 * len(chunks) + 8 * len(canonical) + 2 * len(mapping)


def skip_search_bytes(headers, offsets):
    return 4 * len(headers) + len(offsets)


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


def check_ascii_entries(table, first, last, diff):
    """The lookup maps ASCII without the table: its entries below 0x80 must be
    exactly the letters first..last, each moved by diff."""
    ascii = [(k, v) for k, v in table if k < 0x80]
    assert ascii == [(k, (k + diff, 0, 0)) for k in range(ord(first), ord(last) + 1)]


def case_index(table):
    """(deltas, multi rows, block map, chunks, runs) of the class index of a
    case table. Each code point gets a class: 0 when it has no entry; k below
    len(deltas) when its mapping is the one character code point + deltas[k];
    len(deltas) + j when its mapping is the row multi_rows[j] of the table
    (several characters). Classes are stored per run of 16 code points
    (distinct runs once), runs per chunk of 64 runs covering a block of 1024
    code points (distinct chunks once), and one chunk index per block up to
    the block of the last key."""
    singles = sorted({to[0] - key for key, to in table if to[1] == 0})
    assert 0 not in singles
    deltas = [0] + singles
    delta_class = {d: k for k, d in enumerate(deltas)}
    classes, multi_rows = {}, []
    for row, (key, to) in enumerate(table):
        if to[1] == 0:
            classes[key] = delta_class[to[0] - key]
        else:
            classes[key] = len(deltas) + len(multi_rows)
            multi_rows.append(row)
    assert len(deltas) + len(multi_rows) <= 256, "class does not fit in a byte"

    blocks = (table[-1][0] >> 10) + 1
    runs, run_index, run_of = [], {}, []
    for r in range(blocks * 64):
        run = tuple(classes.get(r * 16 + i, 0) for i in range(16))
        if run not in run_index:
            run_index[run] = len(runs)
            runs.append(run)
        run_of.append(run_index[run])
    chunks, chunk_index, block_map = [], {}, []
    for b in range(blocks):
        chunk = tuple(run_of[b * 64:(b + 1) * 64])
        if chunk not in chunk_index:
            chunk_index[chunk] = len(chunks)
            chunks.append(chunk)
        block_map.append(chunk_index[chunk])
    assert len(runs) <= 256 and len(chunks) <= 256, "run or chunk index does not fit in a byte"
    assert len(table) <= 0xFFFF, "row does not fit in 16 bits"
    return deltas, multi_rows, block_map, chunks, runs


def check_case_index(table, deltas, multi_rows, block_map, chunks, runs):
    """Runs the indexed lookup over every code point and compares with the table."""
    expected = {key: to for key, to in table}
    for c in range(END):
        k = runs[chunks[block_map[c >> 10]][(c >> 4) & 63]][c & 15] if (c >> 10) < len(block_map) else 0
        if k < len(deltas):
            found = (c + deltas[k], 0, 0)
        else:
            found = table[multi_rows[k - len(deltas)]][1]
        assert found == expected.get(c, (c, 0, 0)), hex(c)


def case_index_bytes(deltas, multi_rows, block_map, chunks, runs):
    return 4 * len(deltas) + 2 * len(multi_rows) + len(block_map) + 64 * len(chunks) + 16 * len(runs)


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
    for name in PROPERTIES:
        points = sets[name]
        chunk_map, chunks, canonical, mapping = bitset(points, mapped_words=False)
        assert not mapping
        check_bitset(points, chunk_map, chunks, canonical, mapping)
        out.append("")
        out.append("// %d bytes as a bitset of canonical words only; with mapped words %d, as a" %
                   (bitset_bytes(chunk_map, chunks, canonical, mapping), bitset_bytes(*bitset(points))))
        out.append("// skip search %d." % skip_search_bytes(*skip_search(points)))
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
        out.append("}  // namespace %s" % name)
    out.append("")
    out.append("namespace conversions {")
    for prefix, mapping, ascii in (("TO_LOWER", sets["lower"], ("A", "Z", 0x20)),
                                   ("TO_UPPER", sets["upper"], ("a", "z", -0x20))):
        table = case_table(mapping)
        check_ascii_entries(table, *ascii)
        index = case_index(table)
        check_case_index(table, *index)
        deltas, multi_rows, block_map, chunks, runs = index
        out.append("")
        out.append("constexpr CaseTableEntry %s_TABLE[%d] = {" % (prefix, len(table)))
        for key, to in table:
            out.append("    {0x%04x, {0x%04x, 0x%04x, 0x%04x}}," % ((key,) + to))
        out.append("};")
        out.append("")
        out.append("// The class index of %s_TABLE, %d bytes." % (prefix, case_index_bytes(*index)))
        out.append("constexpr i32 %s_DELTAS[%d] = {" % (prefix, len(deltas)))
        for i in range(0, len(deltas), 10):
            out.append("    " + ", ".join("%d" % d for d in deltas[i:i + 10]) + ",")
        out.append("};")
        out.append("constexpr u16 %s_MULTI_ROWS[%d] = {" % (prefix, len(multi_rows)))
        for i in range(0, len(multi_rows), 12):
            out.append("    " + ", ".join("%d" % r for r in multi_rows[i:i + 12]) + ",")
        out.append("};")
        out.append("constexpr u8 %s_CLASS_MAP[%d] = {" % (prefix, len(block_map)))
        out.append(array_body(block_map, 16, 2))
        out.append("};")
        out.append("constexpr u8 %s_CLASS_CHUNKS[%d][64] = {" % (prefix, len(chunks)))
        for chunk in chunks:
            out.append("    {")
            out.append(array_body(chunk, 16, 2, indent="        "))
            out.append("    },")
        out.append("};")
        out.append("constexpr u8 %s_CLASS_RUNS[%d][16] = {" % (prefix, len(runs)))
        for run in runs:
            out.append("    {" + ", ".join("0x%02x" % v for v in run) + "},")
        out.append("};")
    out.append("")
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
