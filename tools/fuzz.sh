#!/usr/bin/env bash
# Runs the libFuzzer programs of the fuzz build, each for SECONDS over its corpus, at most
# JOBS at once, and reports what they found.
#
#   tools/fuzz.sh BUILD_DIR SECONDS [JOBS] [TARGET...]      fuzz (all targets by default)
#   tools/fuzz.sh --merge BUILD_DIR [TARGET...]             fold what the runs found into the
#                                                           corpora of the tree, minimised
#                                                           (named files always stay)
#
# New inputs go to BUILD_DIR/fuzz_corpus/NAME, findings (crash-, leak-, timeout-, oom-) to
# BUILD_DIR/fuzz_findings/NAME, the log to BUILD_DIR/fuzz_logs/NAME.log. The corpora in the
# tree (tests/fuzz/corpus/NAME) are only read, until --merge keeps the inputs of both that
# reach something the others do not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpora=$root/tests/fuzz/corpus

merge=0
if [ "${1:-}" = "--merge" ]; then
  merge=1
  shift
fi
build=$(cd "${1:?usage: tools/fuzz.sh BUILD_DIR SECONDS [JOBS] [TARGET...] | --merge BUILD_DIR [TARGET...]}" && pwd)
shift
if [ $merge -eq 0 ]; then
  seconds=${1:?the seconds per target}
  jobs=${2:-4}
  shift $(($# < 2 ? $# : 2))
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(cut -d' ' -f1 "$build/fuzz_targets.txt")

# The suppressions name library functions: the targets that reach such a leak take full
# allocation stacks (the libraries have no frame pointers), symbolised by clang's own
# symboliser.
symbolizer=$(dirname "$(readlink -f "$(command -v clang++-16)")")/llvm-symbolizer
# A target's line of the list: its name, then "max_len=N" and "full-stacks" where it has them.
target_line() { grep -m1 "^$1\( \|$\)" "$2/fuzz_targets.txt"; }
asan_options() {
  local options=detect_leaks=1:malloc_context_size=30
  target_line "$1" "$2" | grep -qw full-stacks && options+=:fast_unwind_on_malloc=0
  echo "$options"
}
# The largest input to make: the target's own limit, where its real inputs are larger than
# libFuzzer's default of 4,096 bytes.
max_len() { target_line "$1" "$2" | grep -o 'max_len=[0-9]*' | sed 's/^/-/'; }
export -f target_line asan_options max_len
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer

if [ $merge -eq 1 ]; then
  for name in "${targets[@]}"; do
    found=$build/fuzz_corpus/$name
    minimised=$build/fuzz_merged/$name
    rm -rf "$minimised" && mkdir -p "$minimised" "$found"
    # The named inputs (seeds and reproducers) are kept as they are; of the rest (named by
    # their hash) and the runs' finds, those that reach something more.
    find "$corpora/$name" -maxdepth 1 -type f ! -regex '.*/[0-9a-f]\{40\}' -exec cp {} "$minimised" \;
    ASAN_OPTIONS=$(asan_options "$name" "$build") "$build/bin/fuzz_$name" $(max_len "$name" "$build") -merge=1 "$minimised" "$corpora/$name" "$found" > "$build/fuzz_merge_$name.log" 2>&1
    # A merge that kept nothing failed; the corpus stays as it was.
    [ -n "$(ls "$minimised")" ] || { echo "$name: the merge kept nothing, see $build/fuzz_merge_$name.log" >&2; exit 1; }
    rm -rf "${corpora:?}/$name" && cp -r "$minimised" "$corpora/$name"
    echo "$name: $(ls "$corpora/$name" | wc -l) inputs, $(du -sk "$corpora/$name" | cut -f1) KB"
  done
  exit 0
fi

run() {
  local name=$1 seconds=$2 build=$3 corpora=$4
  rm -rf "$build/fuzz_findings/$name"
  mkdir -p "$build/fuzz_corpus/$name" "$build/fuzz_findings/$name" "$build/fuzz_logs"
  ASAN_OPTIONS=$(asan_options "$name" "$build") "$build/bin/fuzz_$name" $(max_len "$name" "$build") -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz_findings/$name/" "$build/fuzz_corpus/$name" "$corpora/$name" \
    > "$build/fuzz_logs/$name.log" 2>&1 || true
}
export -f run
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run "$@"' _ {} "$seconds" "$build" "$corpora"

status=0
for name in "${targets[@]}"; do
  log=$build/fuzz_logs/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  findings=$(ls "$build/fuzz_findings/$name" | wc -l)
  echo "$name: ${runs:-?} executions, ${cov:-?} edges, ${ft:-?} features, $findings findings"
  if [ "$findings" -gt 0 ]; then
    status=1
    ls "$build/fuzz_findings/$name" | sed "s|^|  $build/fuzz_findings/$name/|"
  fi
done
[ $status -eq 0 ] || echo "Findings: reproduce one with $build/bin/fuzz_NAME FILE; see $build/fuzz_logs/NAME.log" >&2
exit $status
