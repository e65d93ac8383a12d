#!/usr/bin/env python3
"""Checks the include direction of the tree: which folder may include which headers.

    src/        a layer includes its own and lower layers only, in the order
                module (src/*.cpp) -> items -> wap -> vorn -> trav -> framework -> serverapi
                -> comm -> base -> platform
    platform/   never includes src/, phone/, host/ or commlib/
    phone/      never includes src/, host/ or commlib/; its public headers (phone/include/)
                include only public phone headers
    host/       reaches the module only through platform's kxapi/ and the phone only through
                the public headers of phone/include/
    commlib/    reaches the module only through platform's kxapi/; knows no phone or host

Usage: check_includes.py ROOT. Prints one line per wrong include ("file:line: why") and exits
with 1 when there is one, 0 otherwise.
"""
import pathlib
import re
import sys

LAYERS = ["base", "comm", "serverapi", "framework", "trav", "vorn", "wap", "items"]  # lowest first
MODULE_RANK = len(LAYERS)  # the files directly in src/
SOURCES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def first_folder(header):
    return header.split("/", 1)[0] if "/" in header else None


class Checker:
    def __init__(self, root):
        self.root = pathlib.Path(root)
        self.public_phone = self.root / "phone" / "include"

    def is_public_phone_header(self, header):
        return (self.public_phone / header).is_file()

    def why_wrong(self, part, rank, header):
        """The reason the file of folder `part` (a src layer of `rank`) may not include `header`."""
        if ".." in pathlib.PurePosixPath(header).parts:
            return "a path that climbs out of its folder"
        folder = first_folder(header)
        if folder is None:
            return None
        if part == "src":
            if folder in LAYERS and LAYERS.index(folder) > rank:
                return f"a layer above ({folder}) seen from {LAYERS[rank] if rank < MODULE_RANK else 'the module'}"
            if folder in ("phone", "host", "commlib"):
                return f"the module includes nothing of {folder}/"
            return None
        owner = "phone" if part == "phone-public" else part
        if folder in LAYERS:
            if owner == "platform":
                return "platform/ lies below every layer of the module"
            return f"{owner}/ reaches the module only through kxapi/"
        if owner in ("platform", "phone", "commlib") and folder in ("host", "commlib", "phone") and folder != owner:
            return f"{owner}/ includes nothing of {folder}/"
        if part in ("host", "phone-public") and folder == "phone" and not self.is_public_phone_header(header):
            return "not a public header of the phone (phone/include/)"
        return None

    def files(self):
        for part in ("src", "platform", "phone", "host", "commlib"):
            base = self.root / part
            if base.is_dir():
                for path in sorted(base.rglob("*")):
                    if path.suffix in SOURCES and path.is_file():
                        yield part, path

    def rank_of(self, path):
        relative = path.relative_to(self.root / "src").parts
        if len(relative) == 1:
            return MODULE_RANK
        return LAYERS.index(relative[0]) if relative[0] in LAYERS else MODULE_RANK

    def problems(self):
        for part, path in self.files():
            rank = self.rank_of(path) if part == "src" else None
            if part == "phone" and self.public_phone in path.parents:
                part = "phone-public"
            for number, header in includes(path):
                why = self.why_wrong(part, rank, header)
                if why:
                    yield f"{path.relative_to(self.root).as_posix()}:{number}: \"{header}\": {why}"


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    problems = list(Checker(argv[1]).problems())
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
