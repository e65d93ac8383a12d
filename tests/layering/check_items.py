#!/usr/bin/env python3
"""Checks that the items under src/items/ use the item kit for the chores it does once:

    the link      no item queries the link for IID_IKvtConnection itself; it takes the link
                  through the skeleton (MessageLink, AttachMessageLink, AttachLink)
    served pairs  no item checks its (name, version) pair itself (CheckServedPair or its own
                  0x841F0005 refusal); it declares kServedRows and the skeleton resolves them

Usage: check_items.py ROOT. Prints one line per breach ("file:line: why") and exits with 1
when there is one, 0 otherwise.
"""
import pathlib
import re
import sys

SOURCES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
RULES = [
    (re.compile(r"\bIID_IKvtConnection\b"), "queries the link interface itself; take it through AttachMessageLink"),
    (re.compile(r"\bCheckServedPair\s*\("), "checks its served pair without a row table; declare kServedRows"),
    (re.compile(r"\bNameVersionNotServed\b"), "refuses a pair itself; declare kServedRows"),
]
COMMENT = re.compile(r"^\s*//")


def breaches(root):
    items = pathlib.Path(root) / "src" / "items"
    for path in sorted(p for p in items.rglob("*") if p.suffix in SOURCES and p.is_file()):
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                if COMMENT.match(line):
                    continue
                for pattern, why in RULES:
                    if pattern.search(line):
                        yield f"{path.relative_to(root).as_posix()}:{number}: {why}"


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    found = list(breaches(pathlib.Path(sys.argv[1])))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
