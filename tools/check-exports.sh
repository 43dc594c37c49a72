#!/usr/bin/env bash
# The C-level entry points are exported from the shared library under their
# exact names.
set -euo pipefail
lib=$1
symbols=(
  __quon_alloc __quon_dealloc __quon_realloc __quon_alloc_zeroed
  __qdl_alloc __qdl_dealloc __qdl_realloc __qdl_alloc_zeroed
  __qg_oom __qdl_oom quon_oom
  quon_begin_unwind __quon_drop_panic __quon_foreign_exception
  quon_eh_personality __quon_start_panic __quon_panic_cleanup
)
# The per-thread hash keys, read by code inlined into programs.
symbols+=(__quon_hash_keys_getit)
# Program start-up, called by a program's C-level main.
symbols+=(lang_start_internal)
exported=$(nm -D --defined-only "$lib" | awk '{print $3}')
status=0
for s in "${symbols[@]}"; do
  grep -qx "$s" <<<"$exported" || { echo "not exported: $s"; status=1; }
done
[ $status -eq 0 ] && echo "exports: all ${#symbols[@]} entry points present"
exit $status
