#!/usr/bin/env python3
"""The error-code constants of the message catalogs, and the check of the codes the sources use.

    make_codes.py header OUTPUT_DIR CATALOG...
    make_codes.py list CATALOG...
    make_codes.py check STAMP CATALOG... -- SOURCE_DIR...

"header" writes one constexpr HRESULT per named message ("@Name" in the catalog, see
make_resources.py), in the catalog's namespaces, so that code and text cannot drift: a constant
whose message is gone no longer compiles. The constants of an item, namespace items::<item>
(its folder under src/items/), go to OUTPUT_DIR/items/<item>.h; those of the other namespaces,
which many units share, to OUTPUT_DIR/<catalog>.h. A header is written only when its text
changes, so that adding a code to one item rebuilds only the units that include that item's
header; a header no catalog makes any longer is removed. "list" prints the headers that
"header" writes, relative to OUTPUT_DIR, one a line (for the build's list of outputs).

"check" fails when a source under SOURCE_DIR spells a code of a catalog family, hr(0x8...),
that no catalog has a text for; with success it touches STAMP. It covers the codes that are
still written as numbers in the sources.
"""

import os
import re
import sys

from make_resources import CatalogError, parse

LITERAL = re.compile(r"\bhr\(\s*0x([0-9A-Fa-f]{8})u?\s*\)")
SOURCE_SUFFIXES = (".h", ".cpp")
ITEMS = "items"  # the namespace of the items; items::<item> has a header of its own


def load(catalogs):
    """All codes with a text, and the names of each catalog's codes."""
    codes, names, seen = set(), {}, set()
    for catalog in catalogs:
        sections = parse(catalog)
        codes.update(sections["messages"])
        names[catalog] = sections["names"]
        for qualified in sections["names"].values():
            if qualified in seen:
                raise CatalogError(f"{catalog}: {'::'.join(qualified)} is named in two catalogs")
            seen.add(qualified)
    return codes, names


def catalog_header(catalog):
    return os.path.splitext(os.path.basename(catalog))[0] + ".h"


def header_of(catalog, namespace):
    """The header, relative to the output folder, that holds the constants of the namespace."""
    parts = namespace.split("::")
    if parts[0] == ITEMS and len(parts) > 1:
        return f"{ITEMS}/{parts[1]}.h"
    return catalog_header(catalog)


def headers(names):
    """{header: (catalog, {namespace: [(code, name)]})}; every catalog has its header, empty or not."""
    out = {}
    for catalog, named in names.items():
        out[catalog_header(catalog)] = (catalog, {})
        for code, (namespace, name) in named.items():
            _, by_namespace = out.setdefault(header_of(catalog, namespace), (catalog, {}))
            by_namespace.setdefault(namespace, []).append((code, name))
    return out


def header_text(catalog, by_namespace):
    out = [
        f"// Generated from {os.path.basename(catalog)} by make_codes.py: edit the catalog, not this file.",
        "#pragma once",
        "",
        '#include "platform/hresult.h"',
        "",
    ]
    for namespace in sorted(by_namespace):
        out.append(f"namespace {namespace} {{")
        for code, name in sorted(by_namespace[namespace]):
            out.append(f"inline constexpr HRESULT {name} = hr(0x{code:08X});")
        out.append(f"}}  // namespace {namespace}")
        out.append("")
    return "\n".join(out)


def write_if_changed(path, text):
    """Writes the file unless it holds the text already, so that its time stays."""
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def write_headers(folder, names):
    wanted = headers(names)
    for relative, (catalog, by_namespace) in wanted.items():
        write_if_changed(os.path.join(folder, relative), header_text(catalog, by_namespace))
    items = os.path.join(folder, ITEMS)
    for file in os.listdir(items) if os.path.isdir(items) else []:
        if file.endswith(".h") and f"{ITEMS}/{file}" not in wanted:
            os.remove(os.path.join(items, file))


def unknown_codes(codes, directories):
    families = {code >> 16 for code in codes}
    found = []
    for directory in directories:
        for root, _, files in os.walk(directory):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, file)
                with open(path, encoding="utf-8") as source:
                    for number, line in enumerate(source, 1):
                        for match in LITERAL.finditer(line):
                            code = int(match.group(1), 16)
                            if code >> 16 in families and code not in codes:
                                found.append(f"{path}:{number}: 0x{code:08X} has no text in any catalog")
    return found


def main(argv):
    try:
        if len(argv) >= 4 and argv[1] == "header":
            _, names = load(argv[3:])
            write_headers(argv[2], names)
            return 0
        if len(argv) >= 3 and argv[1] == "list":
            _, names = load(argv[2:])
            print("\n".join(sorted(headers(names))))
            return 0
        if len(argv) >= 5 and argv[1] == "check" and "--" in argv:
            split = argv.index("--")
            codes, _ = load(argv[3:split])
            problems = unknown_codes(codes, argv[split + 1 :])
            if problems:
                print("\n".join(f"make_codes: {problem}" for problem in problems), file=sys.stderr)
                return 1
            with open(argv[2], "w", encoding="utf-8"):
                pass
            return 0
    except (CatalogError, OSError, UnicodeDecodeError) as error:
        print(f"make_codes: {error}", file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
