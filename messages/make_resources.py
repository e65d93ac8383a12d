#!/usr/bin/env python3
"""Turns a message catalog into the C++ source of a module's resources.

    make_resources.py CATALOG OUTPUT.cpp

The catalog is UTF-8 text, one entry per line:

    # A comment: a line whose first non-blank character is "#". Blank lines are skipped.
    [messages]                    the message table (the section a catalog starts in)
    0x841F0000  Data item error
    0x841F0001  %1 %2: wrong arguments: %3
    [strings]                     string resources, by id (decimal or 0x hex)
    0x1B        Info server
    [version]                     the version resource
    file        1.0.0.0
    product     4.2.0.0

An entry is its id, blanks, and its text up to the end of the line (trailing blanks are
dropped). A message whose code the sources use carries its constant's name before the text,
"@Name", in the C++ namespace of the nearest "@namespace Ns::Sub" line above it; make_codes.py
turns those into the headers of constants, so that a code and its text have one home. Message texts use FormatMessage's inserts (%1 to %99, with an optional !fmt!)
and escapes (%n, %t, %0, "% " for a blank that must stay at the end ...); the build
appends the line end "\\r\\n" to each, as every message-table text ends. String texts are
taken as they stand. The output defines kx_module_resources (platform/resource_abi.h).
"""

import re
import sys

ENTRY = re.compile(r"(\S+)(?:\s+(.*))?$")
NAMED = re.compile(r"@([A-Za-z_][A-Za-z0-9_]*)\s+(.*)$")
NAMESPACE = re.compile(r"@namespace\s+([A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_][A-Za-z0-9_]*)*)$")
INSERT = re.compile(r"%([1-9][0-9]?)(!([^!]*)(!)?)?")


class CatalogError(Exception):
    pass


def parse_id(text, limit):
    try:
        value = int(text, 16) if text.lower().startswith("0x") else int(text, 10)
    except ValueError:
        raise CatalogError(f"'{text}' is not a number")
    if not 0 <= value <= limit:
        raise CatalogError(f"{text} is out of range")
    return value


def check_message(text):
    for match in INSERT.finditer(text):
        if match.group(2) and not match.group(4):
            raise CatalogError(f"insert %{match.group(1)} has no closing '!'")
        if match.group(3) is not None and (not match.group(3) or "*" in match.group(3)):
            raise CatalogError(f"insert %{match.group(1)} has an empty or '*' format")


def parse_version(text):
    parts = text.split(".")
    if len(parts) != 4:
        raise CatalogError(f"version '{text}' is not four numbers a.b.c.d")
    return [parse_id(part, 0xFFFF) for part in parts]


def parse(path):
    sections = {"messages": {}, "strings": {}, "version": {}}
    names = {}  # code -> (namespace, name)
    namespace = None
    section = "messages"
    with open(path, encoding="utf-8") as catalog:
        for number, line in enumerate(catalog, 1):
            line = line.rstrip("\r\n").rstrip()
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            try:
                if stripped.startswith("["):
                    name = stripped.strip("[]").strip().lower()
                    if name not in sections or not stripped.endswith("]"):
                        raise CatalogError(f"unknown section {stripped}")
                    section = name
                    continue
                if stripped.startswith("@namespace"):
                    match = NAMESPACE.match(stripped)
                    if not match or section != "messages":
                        raise CatalogError(f"malformed {stripped}")
                    namespace = match.group(1)
                    continue
                key, text = ENTRY.match(stripped).group(1, 2)
                text = (text or "").strip()
                if not text:
                    raise CatalogError(f"entry {key} has no text")
                if section == "version":
                    if key not in ("file", "product"):
                        raise CatalogError(f"unknown version entry '{key}'")
                    entry_id, value = key, parse_version(text)
                elif section == "messages":
                    entry_id = parse_id(key, 0xFFFFFFFF)
                    if text.startswith("@"):
                        named = NAMED.match(text)
                        if not named:
                            raise CatalogError(f"entry {key} has a malformed name or no text")
                        if namespace is None:
                            raise CatalogError(f"entry {key} is named before any @namespace line")
                        qualified = (namespace, named.group(1))
                        if qualified in names.values():
                            raise CatalogError(f"{namespace}::{named.group(1)} is given twice")
                        names[entry_id] = qualified
                        text = named.group(2).strip()
                    value = text
                    check_message(text)
                else:
                    entry_id, value = parse_id(key, 0xFFFF), text
                if entry_id in sections[section]:
                    raise CatalogError(f"{key} is given twice")
                sections[section][entry_id] = value
            except CatalogError as error:
                raise CatalogError(f"{path}:{number}: {error}")
    sections["names"] = names
    return sections


def cpp_literal(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\" or ch == '"':
            out.append("\\" + ch)
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\{code:03o}")
        elif code < 0x7F:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04X}")
        else:
            out.append(f"\\U{code:08X}")
    return 'u"' + "".join(out) + '"'


def table(name, entries, suffix):
    if not entries:
        return "", "nullptr, 0"
    rows = "".join(f"    {{0x{key:08X}u, {cpp_literal(text + suffix)}}},\n" for key, text in sorted(entries.items()))
    return f"const KxResourceEntry {name}[] = {{\n{rows}}};\n", f"{name}, {len(entries)}"


def generate(catalog, sections):
    messages, message_ref = table("kMessages", sections["messages"], "\r\n")
    strings, string_ref = table("kStrings", sections["strings"], "")
    version, version_ref = "", "nullptr"
    if sections["version"]:
        file_version = sections["version"].get("file", sections["version"].get("product"))
        product_version = sections["version"].get("product", file_version)
        numbers = lambda parts: ", ".join(str(p) for p in parts)
        version = f"const KxVersionResource kVersion = {{{{{numbers(file_version)}}}, {{{numbers(product_version)}}}}};\n"
        version_ref = "&kVersion"
    return (
        f"// Generated from {catalog} by make_resources.py: edit the catalog, not this file.\n"
        '#include "platform/resource_abi.h"\n\n'
        "namespace {\n"
        f"{messages}{strings}{version}"
        "}  // namespace\n\n"
        "KX_MODULE_RESOURCES const KxModuleResources kx_module_resources = {\n"
        f"    KX_RESOURCE_ABI_VERSION, {message_ref}, {string_ref}, {version_ref}}};\n"
    )


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    catalog, output = argv[1], argv[2]
    try:
        source = generate(catalog.rsplit("/", 1)[-1], parse(catalog))
    except (CatalogError, OSError, UnicodeDecodeError) as error:
        print(f"make_resources: {error}", file=sys.stderr)
        return 1
    with open(output, "w", encoding="utf-8") as out:
        out.write(source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
