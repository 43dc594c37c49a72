#!/usr/bin/env bash
# Regenerates the Unicode 13.0.0 tables and the exhaustive test's reference
# file from the npm package and compares them with the committed files.
#
# Exits 0 when every regenerated file equals the committed one, 1 when one
# differs. When npm is missing or the registry cannot be reached the check is
# skipped (exit 0, with a note), unless QUON_REQUIRE_TABLE_CHECK=1 is set, in
# which case that is a failure too (exit 2).
set -euo pipefail
cd "$(dirname "$0")/../.."

package="@unicode/unicode-13.0.0@2.0.7"
files=(base/unicode/tables.inc base/chars/printable_tables.inc tests/data/unicode-13.0.0.txt)

skip() {
  if [ "${QUON_REQUIRE_TABLE_CHECK:-0}" = 1 ]; then
    echo "unicode tables: $1" >&2
    exit 2
  fi
  echo "unicode tables: $1; check skipped"
  exit 0
}

command -v npm >/dev/null || skip "npm not found"
command -v python3 >/dev/null || skip "python3 not found"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

install=(npm install --prefix "$work/ucd" --no-audit --no-fund --no-save --silent
         --fetch-retries=1 --fetch-timeout=60000 "$package")
if command -v timeout >/dev/null; then install=(timeout 300 "${install[@]}"); fi
"${install[@]}" >"$work/npm.log" 2>&1 || skip "cannot install $package from the npm registry"

python3 tools/unicode/gen_tables.py "$work/ucd" "$work/out"

status=0
for f in "${files[@]}"; do
  if ! cmp -s "$f" "$work/out/$f"; then
    echo "unicode tables: $f differs from the regenerated file:"
    diff -u "$f" "$work/out/$f" | head -20 || true
    status=1
  fi
done
[ $status -eq 0 ] && echo "unicode tables: ${#files[@]} generated files match $package"
exit $status
