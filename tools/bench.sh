#!/usr/bin/env bash
# Runs every benchmark program in BIN_DIR, then prints where the project stands: one line
# per benchmark that states a ratio against its goal, e.g.
#   bench_isi encode: 2.7x hand-written (goal <= 3)
#   bench_backup backup: 8.1 us per exchange (goal <= 10)
# A benchmark states its ratio with bench::ReportRatio (bench/bench_ratio.h), which sets
# the counters "ratio" and "goal" and that text as the benchmark's label; this script
# prints the label of every benchmark with those counters. A ratio across several runs
# (computed once they are all done) is a line of the program's own output that starts
# with "ratio: " (see bench/README.md). Where valgrind is installed, the instructions per
# exchange of bench_backup come first, counted by callgrind.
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

# Instructions per exchange of one backup and one restore of the demo phone, counted by
# callgrind (they do not drift with the machine's load as times do): the benchmark's
# measured runs alone, over one iteration. Goals: a third of the 446,000 and 583,000
# instructions that a backup's and a restore's exchange cost before (issue 42).
instructions=()
if command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null && [ -x "$bin/bench_backup" ]; then
  for run in "Backup backup 150000" "Restore restore 194000"; do
    set -- $run
    out="$results/callgrind.$2"
    valgrind --tool=callgrind --callgrind-out-file="$out" "$bin/bench_backup" --benchmark_filter="$1" \
      --benchmark_min_time=0.000001 >"$out.txt" 2>&1 || continue
    exchanges=$(grep -o 'exchanges=[0-9.k]*' "$out.txt" | head -1 | cut -d= -f2 || true)
    iterations=$(awk '/^BM_/ {print $6; exit}' "$out.txt")
    measured=$(callgrind_annotate --inclusive=yes "$out" 2>/dev/null | grep 'MeasurePerExchange' | head -1 |
      awk '{gsub(",", "", $1); print $1}' || true)
    [ -n "$exchanges" ] && [ -n "$iterations" ] && [ -n "$measured" ] || continue
    instructions+=("$(python3 -c "import sys; n, e, i, g, w = sys.argv[1:]; v = float(n) / (float(e) * float(i)); \
print(f'bench_backup {w}: {v:,.0f} instructions per exchange (goal <= {int(g):,}){\"  <- over the goal\" if v > int(g) else \"\"}')" \
      "$measured" "$exchanges" "$iterations" "$3" "$2")")
  done
fi

echo "== where the project stands"
for line in "${instructions[@]}"; do echo "$line"; done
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
