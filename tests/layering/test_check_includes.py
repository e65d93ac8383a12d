#!/usr/bin/env python3
"""A tree checker itself: on its fixture tree, whose files plant one breach of every rule
beside right ones, it must report exactly the expected lines and fail.

Usage: test_check_includes.py [CHECKER FIXTURE EXPECTED], names relative to this folder;
without them the include-direction checker on fixture/ with fixture_problems.txt."""
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
checker, fixture, problems = sys.argv[1:4] if len(sys.argv) == 4 else ("check_includes.py", "fixture", "fixture_problems.txt")
run = subprocess.run([sys.executable, str(here / checker), str(here / fixture)], capture_output=True, text=True)
expected = (here / problems).read_text()
if run.returncode != 1 or run.stdout != expected:
    print(f"status {run.returncode}, reported:\n{run.stdout}{run.stderr}\nexpected:\n{expected}")
    sys.exit(1)
