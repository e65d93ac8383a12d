#!/usr/bin/env bash
# The main job: back up the built-in demo phone into a compound file, show it, restore it.
set -euo pipefail
bin=${1:?usage: demo.sh BIN_DIR}
if [ ! -x "$bin/kxtool" ]; then
  echo "demo: the host command line is not built yet; the platform layer's tests are what runs end to end so far."
  exit 0
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$bin/kxtool" backup --phone demo --out "$out/demo.kxb"
"$bin/kxtool" show "$out/demo.kxb"
"$bin/kxtool" restore --phone demo --in "$out/demo.kxb"
