#!/usr/bin/env bash
# Runs every benchmark program in BIN_DIR, then prints where the project stands: one line
# per benchmark that states a ratio against its goal, e.g.
#   bench_isi encode: 2.7x hand-written (goal <= 3)
#   bench_backup backup: 8.1 us per exchange (goal <= 10)
# A benchmark states its ratio with bench::ReportRatio (bench/bench_ratio.h), which sets
# the counters "ratio" and "goal" and that text as the benchmark's label; this script
# prints the label of every benchmark with those counters. A ratio across several runs
# (computed once they are all done) is a line of the program's own output that starts
# with "ratio: " (see bench/README.md).
set -euo pipefail
bin=${1:?usage: bench.sh BIN_DIR}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for b in "$bin"/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  "$b" --benchmark_counters_tabular=true --benchmark_out="$results/$name.json" --benchmark_out_format=json |
    tee "$results/$name.out"
done

echo "== where the project stands"
python3 - "$results" <<'PY'
import glob, json, os, sys

for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    program = os.path.basename(path)[:-len(".json")]
    with open(path) as f:
        runs = json.load(f).get("benchmarks", [])
    for run in runs:
        if run.get("run_type", "iteration") != "iteration" or "ratio" not in run or "goal" not in run:
            continue
        over = "  <- over the goal" if run["ratio"] > run["goal"] else ""
        print(f"{program} {run.get('label', run['name'])}{over}")
    with open(path[:-len(".json")] + ".out", errors="replace") as f:
        for line in f:
            if line.startswith("ratio: "):
                print(f"{program} {line[len('ratio: '):].rstrip()}")
PY
