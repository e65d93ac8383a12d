#!/usr/bin/env python3
"""Checks that the items under src/items/ use the item kit for the chores it does once:

    the link       no item queries the link for IID_IKvtConnection itself; it takes the link
                   through the skeleton (MessageLink, AttachMessageLink, AttachLink)
    served pairs   no item checks its (name, version) pair itself (CheckServedPair or its own
                   0x841F0005 refusal); it declares kServedRows and the skeleton resolves them
    host services  no item fetches a host service itself (GetHostService<, GetSubsystem, a
                   service's SID_ or IID_ identifier); it takes it through the accessors of
                   document/hostservice.h and framework/productconfiguration.h
    the frame      no item names the SettingsData element itself (in a string, or by the
                   framework's constant of the name); it builds the frame with AddSettingsFrame
                   (or SettingsFrameText) and finds its element with ItemElementPath or
                   RequireItemElement (document/settingsdocument.h, wholedocument.h)

Comments are not checked. Usage: check_items.py ROOT. Prints one line per breach
("file:line: why") and exits with 1 when there is one, 0 otherwise.
"""
import pathlib
import re
import sys

SOURCES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
HOST_SERVICE = "fetches a host service itself; take it through document/hostservice.h"
FRAME = "names the SettingsData element itself; take the frame from document/settingsdocument.h"
RULES = [
    (re.compile(r"\bIID_IKvtConnection\b"), "queries the link interface itself; take it through AttachMessageLink"),
    (re.compile(r"\bCheckServedPair\s*\("), "checks its served pair without a row table; declare kServedRows"),
    (re.compile(r"\bNameVersionNotServed\b"), "refuses a pair itself; declare kServedRows"),
    (re.compile(r"\bGetHostService\s*<"), HOST_SERVICE),
    (re.compile(r"(->|\.)\s*GetSubsystem\s*\("), HOST_SERVICE),
    (re.compile(r"\b(SID|IID)_I?\w*Service\d*\b"), HOST_SERVICE),
    (re.compile(r'"(?:[^"\\]|\\.)*SettingsData'), FRAME),
    (re.compile(r"\bkSettingsData\w*\b"), FRAME),
]



def code_of(line):
    """The line without its comment: up to a "//" that stands outside a string or character."""
    quote = None
    i = 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif line.startswith("//", i):
            return line[:i]
        i += 1
    return line


def breaches(root):
    items = pathlib.Path(root) / "src" / "items"
    for path in sorted(p for p in items.rglob("*") if p.suffix in SOURCES and p.is_file()):
        name = path.relative_to(root).as_posix()
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                code = code_of(line)
                found = [why for pattern, why in RULES if pattern.search(code)]
                for why in dict.fromkeys(found):  # each reason once a line
                    yield f"{name}:{number}: {why}"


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
