#!/usr/bin/env python3
"""Checks the include direction of the tree: which folder may include which headers.

    src/        a layer includes its own headers and those of the layers it builds on: the
                graph that src/CMakeLists.txt declares with kx_add_layer(kx_NAME DIR LOWER...),
                followed through every lower layer, as the build links them; the module
                (src/*.cpp) includes every layer. An item (src/items/<item>/) includes no
                other item.
    platform/   never includes src/, phone/, host/ or commlib/
    phone/      never includes src/, host/ or commlib/; its public headers (phone/include/)
                include only public phone headers
    host/       reaches the module only through platform's kxapi/ and the phone only through
                the public headers of phone/include/
    bench/      reaches the phone only through the public headers of phone/include/
    commlib/    reaches the module only through platform's kxapi/; knows no phone or host

Usage: check_includes.py ROOT. Prints one line per wrong include ("file:line: why") and exits
with 1 when there is one, 0 otherwise.
"""
import pathlib
import re
import sys

SOURCES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
LAYER = re.compile(r"^\s*kx_add_layer\(\s*(\w+)\s+(\w+)([^)]*)\)", re.MULTILINE)
MODULE = None  # the layer of the files directly in src/, which sees every layer


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def first_folder(header):
    return header.split("/", 1)[0] if "/" in header else None


def layer_graph(cmake_file):
    """Each layer's folder with the folders of the layers it links (other libraries left out)."""
    declared = [(library, folder, lower.split()) for library, folder, lower in LAYER.findall(cmake_file.read_text())]
    folder_of = {library: folder for library, folder, _ in declared}
    return {folder: [folder_of[library] for library in lower if library in folder_of] for _, folder, lower in declared}


def visible_layers(graph):
    """Each layer with every layer it sees: itself and, through its links, all below it."""
    def below(layer, seen):
        for lower in graph[layer]:
            if lower not in seen:
                seen.add(lower)
                below(lower, seen)
        return seen

    return {layer: below(layer, {layer}) for layer in graph}


class Checker:
    def __init__(self, root):
        self.root = pathlib.Path(root)
        self.public_phone = self.root / "phone" / "include"
        cmake_file = self.root / "src" / "CMakeLists.txt"
        self.visible = visible_layers(layer_graph(cmake_file)) if cmake_file.is_file() else {}
        if not self.visible:
            raise ValueError(f"{cmake_file}: no kx_add_layer declares a layer")

    def is_public_phone_header(self, header):
        return (self.public_phone / header).is_file()

    def why_wrong_in_src(self, layer, item, header):
        folder = first_folder(header)
        if folder in self.visible and layer is not MODULE and folder not in self.visible[layer]:
            return f"a layer that {layer} does not build on ({folder})"
        if folder in ("phone", "host", "commlib"):
            return f"the module includes nothing of {folder}/"
        parts = pathlib.PurePosixPath(header).parts
        if item and folder == "items" and len(parts) > 2 and parts[1] != item:
            return f"an item includes no other item ({item} includes {parts[1]})"
        return None

    def why_wrong(self, part, layer, item, header):
        """The reason the file of folder `part` (in src/, of `layer` and `item`) may not include `header`."""
        if ".." in pathlib.PurePosixPath(header).parts:
            return "a path that climbs out of its folder"
        folder = first_folder(header)
        if folder is None:
            return None
        if part == "src":
            return self.why_wrong_in_src(layer, item, header)
        owner = "phone" if part == "phone-public" else part
        if folder in self.visible and owner != "bench":
            if owner == "platform":
                return "platform/ lies below every layer of the module"
            return f"{owner}/ reaches the module only through kxapi/"
        if owner in ("platform", "phone", "commlib") and folder in ("host", "commlib", "phone") and folder != owner:
            return f"{owner}/ includes nothing of {folder}/"
        if part in ("host", "bench", "phone-public") and folder == "phone" and not self.is_public_phone_header(header):
            return "not a public header of the phone (phone/include/)"
        return None

    def files(self):
        for part in ("src", "platform", "phone", "host", "bench", "commlib"):
            base = self.root / part
            if base.is_dir():
                for path in sorted(base.rglob("*")):
                    if path.suffix in SOURCES and path.is_file():
                        yield part, path

    def place_in_src(self, path):
        """The layer of a file of src/ (MODULE for the module's own files) and its item, if any."""
        relative = path.relative_to(self.root / "src").parts
        layer = relative[0] if len(relative) > 1 and relative[0] in self.visible else MODULE
        item = relative[1] if layer == "items" and len(relative) > 2 else None
        return layer, item

    def problems(self):
        for part, path in self.files():
            layer, item = self.place_in_src(path) if part == "src" else (MODULE, None)
            if part == "phone" and self.public_phone in path.parents:
                part = "phone-public"
            name = path.relative_to(self.root).as_posix()
            for number, header in includes(path):
                why = self.why_wrong(part, layer, item, header)
                if why:
                    yield f"{name}:{number}: \"{header}\": {why}"


def main(argv):
    if len(argv) != 2:
        print("\n".join(__doc__.strip().splitlines()[-2:]), file=sys.stderr)
        return 2
    try:
        problems = list(Checker(argv[1]).problems())
    except ValueError as error:
        print(error, file=sys.stderr)
        return 2
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
