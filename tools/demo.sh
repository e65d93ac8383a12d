#!/usr/bin/env bash
# The main job, as the README shows it: list the data items, back up every one of the built-in
# demo phone into a compound file, show the backup, make a blank phone and restore the backup
# into it. kxtool's progress and summary lines (standard error) go through as it writes them;
# its report (standard output) is shown one line per item.
set -uo pipefail
bin=${1:?usage: demo.sh BIN_DIR}
kxtool="$bin/kxtool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
backup="$work/demo.kxb"
phone="$work/blank-phone.xml"

# One line per item of a kxtool report: name TAB version TAB result [TAB the item's answer].
report() {
  awk -F'\t' '{ printf "  %-44s %s\n", $1 " " $2, $3 ($4 == "" ? "" : ": " $4) }' "$1"
}

# Runs kxtool with its report into $work/report.txt. 0 (all done) and 3 (some items failed, the
# rest done) go on; 1 (nothing done), 2 (a wrong command line) and 4 (interrupted) end the demo.
run() {
  "$kxtool" "$@" > "$work/report.txt"
  local status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
    echo "demo: kxtool $1 ended with exit status $status" >&2
    exit 1
  fi
}

echo "== kxtool list"
run list
first=$(head -n 1 "$work/report.txt" | tr '\t' ' ')
last=$(tail -n 1 "$work/report.txt" | tr '\t' ' ')
echo "  $(wc -l < "$work/report.txt") data items (name and version), from $first to $last"

echo "== kxtool backup --phone demo --out demo.kxb"
run backup --phone demo --out "$backup"
report "$work/report.txt"

echo "== kxtool show demo.kxb"
run show "$backup"
lines=$(wc -l < "$work/report.txt")
# The first documents in full, then the items alone: kxtool show prints every document.
awk 'NR <= 60 || /^[^ ]/ { print "  " $0 }
     NR == 61 { print "  ... (the documents of the items below: kxtool show demo.kxb)" }' "$work/report.txt"
echo "  ($lines lines in all)"

echo "== kxtool phone init --blank blank-phone.xml"
run phone init --blank "$phone"

echo "== kxtool restore --phone blank-phone.xml --in demo.kxb"
run restore --phone "$phone" --in "$backup"
report "$work/report.txt"
