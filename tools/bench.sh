#!/usr/bin/env bash
# Runs every benchmark program in BIN_DIR.
set -euo pipefail
bin=${1:?usage: bench.sh BIN_DIR}
for b in "$bin"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
