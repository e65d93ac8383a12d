#!/usr/bin/env bash
# The main job, with what is built: back up every data item of the built-in demo phone into a
# compound file, show the backup, and restore it into a fresh demo phone, with one line per
# item and its result; then the names of the items that are not built yet.
set -uo pipefail
bin=${1:?usage: demo.sh BIN_DIR}
kxtool="$bin/kxtool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
backup="$work/demo.kxb"
not_built=': not available in this build$'

# One line per item of a kxtool report (name TAB version TAB result [TAB reason]), leaving out
# the items that are not built.
report() {
  awk -F'\t' -v not_built="$not_built" '
    $4 ~ not_built { skipped++; next }
    { printf "  %-44s %s\n", $1 " " $2, ($3 == "ok" ? "ok" : $3 ($4 == "" ? "" : ": " $4)) }
    END { if (skipped) printf "  (and %d items not built yet)\n", skipped }' "$1"
}

# kxtool's exit status: 0 all succeeded, 3 some items failed and the rest were done; 1 (nothing
# done) and 2 (a wrong command line) end the demo.
failed_run() { [ "$1" -eq 1 ] || [ "$1" -eq 2 ]; }

# The stderr lines of a run that are not about a single item or the count of failed ones.
notes() {
  grep -v -e '^kxtool: backup ' -e '^kxtool: restore ' -e '^kxtool: [0-9]* of [0-9]* items failed' -e '^kxtool: [0-9]* ok, ' -e '^kxtool: \[[0-9]*/[0-9]*\] ' "$1" | sed 's/^/  /'
}

echo "== kxtool list"
if ! "$kxtool" list > "$work/list.txt"; then
  echo "demo: kxtool cannot list the data items" >&2
  exit 1
fi
echo "  $(wc -l < "$work/list.txt") data items (name and version), from AutoSMS 1.0 to BackupServer 1.0"

echo "== kxtool backup --phone demo --out demo.kxb"
"$kxtool" backup --phone demo --out "$backup" > "$work/backup.txt" 2> "$work/backup.err"
failed_run $? && { cat "$work/backup.err" >&2; exit 1; }
notes "$work/backup.err"
report "$work/backup.txt"

if [ -f "$backup" ]; then
  echo "== kxtool show demo.kxb"
  "$kxtool" show "$backup" | sed 's/^/  /'
  echo "== kxtool restore --phone demo --in demo.kxb"
  "$kxtool" restore --phone demo --in "$backup" > "$work/restore.txt" 2> "$work/restore.err"
  failed_run $? && { cat "$work/restore.err" >&2; exit 1; }
  notes "$work/restore.err"
  report "$work/restore.txt"
else
  echo "== kxtool show and restore: no backup was written, since no item succeeded"
fi

echo "== Not built yet"
missing=$(awk -F'\t' -v not_built="$not_built" '$4 ~ not_built && !seen[$1]++ { print $1 }' "$work/backup.txt")
if [ -z "$missing" ]; then
  echo "  every data item is built"
else
  echo "  $(grep -c "$not_built" "$work/backup.txt") of $(wc -l < "$work/backup.txt") items, of the names:"
  echo "$missing" | paste -sd, - | sed 's/,/, /g' | fold -s -w 86 | sed -e 's/^/  /' -e 's/ *$//'
fi
