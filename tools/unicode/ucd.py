"""Reader for the Unicode 13.0.0 Character Database as published in the npm
package `@unicode/unicode-13.0.0`.

The package stores its data as JavaScript modules. Three shapes occur:
  decodeRanges('<base64 deltas>')            a set of code points as ranges
  new Map(JSON.parse(gunzipSync(Buffer.from('<base64 gzip>', 'base64'))))
  new Map([[...], ...])                      a small map written inline
This module decodes all three without running JavaScript.
"""

import base64
import gzip
import json
import os
import re

UNICODE_VERSION = (13, 0, 0)
PACKAGE = "@unicode/unicode-13.0.0"
MAX_CODE_POINT = 0x10FFFF

_B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
_B64_VALUE = {ch: i for i, ch in enumerate(_B64)}


def _decode_deltas(text):
    """Variable-length numbers of 1 to 4 base64 digits (5, 10, 15 or 21 bits)."""
    out = []
    i = 0
    while i < len(text):
        x = _B64_VALUE[text[i]]
        i += 1
        tag = x & 56
        if tag in (32, 40):
            x = ((x & 15) << 6) | _B64_VALUE[text[i]]
            i += 1
        elif tag == 48:
            x = ((x & 7) << 12) | (_B64_VALUE[text[i]] << 6) | _B64_VALUE[text[i + 1]]
            i += 2
        elif tag == 56:
            x = ((x & 7) << 18) | (_B64_VALUE[text[i]] << 12) | (_B64_VALUE[text[i + 1]] << 6) | _B64_VALUE[text[i + 2]]
            i += 3
        out.append(x)
    return out


def _decode_ranges(text):
    """Pairs (gap - 1 after the previous range, length - 1) into half-open ranges."""
    deltas = _decode_deltas(text)
    ranges = []
    end = -1
    for i in range(1, len(deltas), 2):
        begin = end + 1 + deltas[i - 1]
        end = begin + 1 + deltas[i]
        ranges.append((begin, end))
    return ranges


class Database:
    """Access to one npm install of the package (the folder holding node_modules)."""

    def __init__(self, root):
        self.base = os.path.join(root, "node_modules", *PACKAGE.split("/"))
        with open(os.path.join(self.base, "package.json"), encoding="utf-8") as f:
            meta = json.load(f)
        if meta.get("name") != PACKAGE:
            raise ValueError("not the %s package: %s" % (PACKAGE, self.base))

    def _module(self, *parts):
        with open(os.path.join(self.base, *parts), encoding="utf-8") as f:
            return f.read()

    def ranges(self, kind, name):
        """Half-open ranges of the code points of a property value, e.g.
        ranges('Binary_Property', 'Alphabetic')."""
        text = self._module(kind, name, "ranges.mjs")
        m = re.search(r"decodeRanges\('([^']*)'\)", text)
        if not m:
            raise ValueError("no ranges in %s/%s" % (kind, name))
        return _decode_ranges(m.group(1))

    def code_points(self, kind, name):
        return set(cp for a, b in self.ranges(kind, name) for cp in range(a, b))

    def mapping(self, kind, name):
        """A code-point map: dict from code point to a value (int or list)."""
        text = self._module(kind, name, "code-points.mjs")
        m = re.search(r"Buffer\.from\('([^']*)',\s*'base64'\)", text)
        if m:
            pairs = json.loads(gzip.decompress(base64.b64decode(m.group(1))))
        else:
            m = re.search(r"new Map\((\[.*\])\)", text, re.S)
            if not m:
                raise ValueError("no map in %s/%s" % (kind, name))
            pairs = json.loads(m.group(1))
        return {k: v for k, v in pairs}

    # The sets and maps the library needs.

    def binary(self, name):
        return self.code_points("Binary_Property", name)

    def category(self, name):
        return self.code_points("General_Category", name)

    def full_lower(self):
        """Full, language-independent lower-case mapping: code point -> list of
        code points, for every code point whose mapping differs from itself."""
        return self._full_mapping("Lowercase")

    def full_upper(self):
        return self._full_mapping("Uppercase")

    def _full_mapping(self, which):
        result = {cp: [to] for cp, to in self.mapping("Simple_Case_Mapping", which).items() if to != cp}
        # Unconditional special casings replace the simple mapping.
        for cp, to in self.mapping("Special_Casing", which).items():
            if to == [cp]:
                result.pop(cp, None)
            else:
                result[cp] = list(to)
        return result
