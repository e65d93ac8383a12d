#!/usr/bin/env python3
"""The include-direction checker itself: on the fixture tree, whose files plant one wrong
include of every kind beside right ones, it must report exactly fixture_problems.txt and fail."""
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
run = subprocess.run([sys.executable, str(here / "check_includes.py"), str(here / "fixture")],
                     capture_output=True, text=True)
expected = (here / "fixture_problems.txt").read_text()
if run.returncode != 1 or run.stdout != expected:
    print(f"status {run.returncode}, reported:\n{run.stdout}{run.stderr}\nexpected:\n{expected}")
    sys.exit(1)
