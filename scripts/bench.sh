#!/usr/bin/env bash
# Runs every benchmark program of a build. Each prints its figures beside the
# peer it is compared with, as a ratio.
set -euo pipefail
build=${1:-build}
status=0
for b in "$build"/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
exit $status
