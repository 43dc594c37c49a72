#!/bin/sh
# Regenerates the float-conversion tables into a scratch directory and compares
# them with the committed sources. Exits 0 when they match, 1 otherwise.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 "$here/gen_tables.py" "$scratch"
status=0
for f in base/num/flt2dec/strategy/cached_pow10.cpp base/num/flt2dec/strategy/dragon_tables.cpp \
         base/num/dec2flt/table.cpp base/num/flt2dec/strategy/schubfach_table.cpp; do
    if ! cmp -s "$scratch/$f" "$root/$f"; then
        echo "check_tables: $f differs from its generator output" >&2
        diff -u "$root/$f" "$scratch/$f" | head -20 >&2 || true
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "check_tables: all generated tables match"
exit "$status"
