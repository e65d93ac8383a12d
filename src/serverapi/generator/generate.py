#!/usr/bin/env python3
"""Turns the schema of one phone server into its namespace of message classes.

    generate.py SCHEMA.isi OUTPUT_DIR
    generate.py --responses HEADER SCHEMA.isi...

writes OUTPUT_DIR/serverapi/<name>.h and OUTPUT_DIR/serverapi/<name>.cpp, <name> being
the schema's file name without its extension; with --responses, HEADER instead, which
includes every schema's namespace and lists all their response classes as the type list
Qel::ServerApi::EveryResponse (a std::tuple, never made), so that a test can take each. The schema format is described in
src/serverapi/schema/README.md. Each class becomes a thin C++ class over the runtime of
serverapi/generated.h: a table of its wire items (data that the runtime interprets) and
one-line accessors.
"""

import os
import re
import sys

SCALAR_WIDTHS = (8, 16, 32)
CHAR_TYPES = {"8bit": "Bit8", "bcd": "Bcd", "ucs2": "Ucs2", "utf8": "Utf8"}
MAX_COUNTS = 8

# The messages every server shares, in the schema's own form; {v} is the version of the
# namespace's common classes.
COMMON_RESPONSES = """
response CCommServiceNotIdentifiedResp id=0xF0/0x01 version={v} common
  field NotServedMessageid 8 flagged
  field Field2 8 flagged
  field NotServedSubmessageid 8 flagged
  filler 16
response CCommIsaEntityNotReachableResp id=0xF0/0x14 version={v} from=0.19 common
  field NotDeliveredMessageid 8 flagged
  field Field2 8
  filler 24
response CCommServiceNotAuthenticatedResp id=0xF0/0x17 version={v} from=0.26 common
  field Field1 8 flagged
"""
VERSION_QUERY = """
request CCommIsiVersionGetReq id=0xF0/0x12 version={v}
  filler 8
response CCommIsiVersionGetResp id=0xF0/0x13 version={v}
  field IsiVersionZzz 8 flagged
  field IsiVersionYyy 8 flagged
  filler 24
"""


class SchemaError(Exception):
    pass


def number(text, what, limit=0xFFFFFFFF):
    try:
        value = int(text, 0)
    except ValueError:
        raise SchemaError(f"{what} '{text}' is not a number")
    if not 0 <= value <= limit:
        raise SchemaError(f"{what} {text} is out of range")
    return value


def version(text):
    match = re.fullmatch(r"(\d+)\.(\d+)", text)
    if not match:
        raise SchemaError(f"version '{text}' is not MAJOR.MINOR")
    major, minor = int(match.group(1)), int(match.group(2))
    if major > 0xFFFF or minor > 0xFFFF:
        raise SchemaError(f"version {text} is out of range")
    return (major, minor)


def header_form(text):
    """"ID/LENGTH" or "ID+FILLER/LENGTH" in bits, as "8/8", "16/16", "8+8/16"."""
    match = re.fullmatch(r"(8|16)(?:\+(\d+))?/(8|16|32)", text)
    if not match:
        raise SchemaError(f"sub-block header '{text}' is not ID/LENGTH or ID+FILLER/LENGTH (id 8 or 16 bits, length 8, 16 or 32)")
    filler = int(match.group(2) or 0)
    if filler % 8:
        raise SchemaError(f"header filler {filler} is not whole bytes")
    return (int(match.group(1)), filler, int(match.group(3)))


class Words:
    """The words of one statement: positional words and key=value options."""

    def __init__(self, words, line):
        self.line = line
        self.positional = [w for w in words if "=" not in w]
        self.options = dict(w.split("=", 1) for w in words if "=" in w)
        self.used = set()

    def flag(self, name):
        if name in self.positional:
            self.positional.remove(name)
            return True
        return False

    def option(self, name, default=None):
        self.used.add(name)
        return self.options.get(name, default)

    def done(self):
        unknown = set(self.options) - self.used
        if unknown or self.positional:
            raise SchemaError(f"unknown words: {' '.join(sorted(unknown) + self.positional)}")


class Member:
    """One wire item of a class."""

    def __init__(self, op, **fields):
        self.op = op
        self.__dict__.update(fields)


class Class:
    def __init__(self, kind, name, ns):
        self.kind = kind
        self.name = name
        self.ns = ns
        self.items = []
        self.values = []  # names of the scalar slots
        self.defaults = []
        self.texts = []
        self.lists = []
        self.block_lists = []  # (list name, element class as written)
        self.members = []  # (member name, class)
        self.flags = 0
        self.counts = {}  # count name -> register
        self.counts_with_plus = set()  # registers whose wire value counts more than they are given
        self.accessors = []  # (kind, name, slot, flag)
        self.constructor = None
        self.only_constructor = False
        self.names = {}

    def declare(self, name, what):
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            raise SchemaError(f"'{name}' is not a name")
        if name in self.names:
            raise SchemaError(f"'{name}' is declared twice in {self.name}")
        self.names[name] = what

    def new_flag(self, flagged):
        if not flagged:
            return -1
        self.flags += 1
        return self.flags - 1


class Namespace:
    def __init__(self):
        self.name = None
        self.resource = None
        self.version = None
        self.common = None
        self.version_query = False
        self.zero_tail = False
        self.header = (8, 0, 8)
        self.imports = []
        self.classes = []
        self.lines = {}  # statement -> the line it first stands on


def scalar_width(text):
    width = number(text, "width")
    if width not in SCALAR_WIDTHS:
        raise SchemaError(f"width {width} is not 8, 16 or 32")
    return width


def order(words):
    return 1 if words.flag("le") else 0


def length_of(cls, words, allow):
    """Where a list or text takes its length from: (Length, size)."""
    forms = [k for k in ("count", "fixed") if words.option(k) is not None] + [k for k in ("to-end",) if words.flag(k)]
    if len(forms) > 1:
        raise SchemaError("give one of count=, fixed=, to-end")
    if not forms:
        if "none" not in allow:
            raise SchemaError("give count=, fixed= or to-end")
        return ("None", 0)
    form = forms[0]
    if form == "to-end":
        return ("ToEnd", 0)
    if form == "fixed":
        return ("Fixed", number(words.option("fixed"), "fixed size", 0xFFFF))
    source = words.option("count")
    if source in cls.counts:
        return ("Count", cls.counts[source])
    if "field" in allow and cls.names.get(source) == "value":
        return ("Field", cls.values.index(source))
    raise SchemaError(f"count={source} names no count{' or field' if 'field' in allow else ''} declared before")


def window(words):
    lower = words.option("from")
    upper = words.option("below")
    return (version(lower) if lower else (0, 0), version(upper) if upper else None)


def parse_field(cls, words, indented_bits=None):
    name = words.positional.pop(0)
    width = number(words.positional.pop(0), "width") if indented_bits is not None else scalar_width(words.positional.pop(0))
    flagged = words.flag("flagged")
    cls.declare(name, "value")
    slot = len(cls.values)
    cls.values.append(name)
    cls.defaults.append(number(words.option("default", "0"), "default"))
    flag = cls.new_flag(flagged)
    cls.accessors.append(("value", name, slot, flag))
    return slot, flag, width, name


def parse_body(cls, ns, statement, words, children):
    if statement == "field":
        slot, flag, width, name = parse_field(cls, words)
        cls.items.append(Member("Field", width=width, order=order(words), slot=slot, flag=flag, name=name,
                                countCheck=words.flag("check16"), deferred=words.flag("deferred")))
    elif statement == "filler":
        bits = number(words.positional.pop(0), "filler")
        if bits % 8 or bits == 0 or bits > 255:
            raise SchemaError("a filler is a whole number of bytes, at most 248 bits")
        cls.items.append(Member("Filler", width=bits))
    elif statement == "align":
        cls.items.append(Member("Align"))
    elif statement == "length":
        if cls.kind != "subblock":
            raise SchemaError("only a sub-block has a length")
        if any(item.op == "BlockLength" for item in cls.items):
            raise SchemaError(f"{cls.name} has two lengths")
        width = number(words.positional.pop(0), "width")
        if width not in (8, 16):
            raise SchemaError(f"a length of {width} bits is not 8 or 16")
        cls.items.append(Member("BlockLength", width=width, order=order(words)))
    elif statement == "count":
        name = words.positional.pop(0)
        width = scalar_width(words.positional.pop(0))
        cls.declare(name, "count")
        if len(cls.counts) == MAX_COUNTS:
            raise SchemaError(f"more than {MAX_COUNTS} counts in {cls.name}")
        cls.counts[name] = len(cls.counts)
        plus = number(words.option("plus", "0"), "plus", 0xFF)
        if plus:
            cls.counts_with_plus.add(cls.counts[name])
        cls.items.append(Member("Count", width=width, order=order(words), slot=cls.counts[name],
                                **({"size": plus} if plus else {})))
    elif statement == "list":
        name = words.positional.pop(0)
        width = scalar_width(words.positional.pop(0))
        length, size = length_of(cls, words, {"field"})
        cls.declare(name, "list")
        slot = len(cls.lists)
        cls.lists.append(name)
        cls.accessors.append(("list", name, slot, -1))
        cls.items.append(Member("Values", width=width, order=order(words), slot=slot, length=length, size=size))
    elif statement == "text":
        name = words.positional.pop(0)
        kind = words.positional.pop(0)
        if kind not in CHAR_TYPES:
            raise SchemaError(f"character type '{kind}' is not one of {', '.join(CHAR_TYPES)}")
        terminator = words.flag("terminated")
        flagged = words.flag("flagged")
        length, size = length_of(cls, words, {"none"})
        if length == "Count" and size in cls.counts_with_plus:
            raise SchemaError("a text's count has no plus=")
        cls.declare(name, "text")
        slot = len(cls.texts)
        cls.texts.append(name)
        flag = cls.new_flag(flagged)
        cls.accessors.append(("text", name, slot, flag))
        cls.items.append(Member("Text", order=order(words), slot=slot, flag=flag, length=length, size=size,
                                type=CHAR_TYPES[kind], terminator=terminator, name=name))
    elif statement == "bits":
        width = scalar_width(words.positional.pop(0))
        bits_order = order(words)
        group = []
        total = 0
        for child, child_words, _ in children:
            try:
                child_words.positional.insert(0, child)
                slot, flag, bits, name = parse_field(cls, child_words, indented_bits=True)
                child_words.done()
                if not 1 <= bits < 32:
                    raise SchemaError(f"bit field {name} of {bits} bits")
            except (SchemaError, IndexError) as error:
                raise at_line(child_words.line, error)
            total += bits
            group.append(Member("Bit", width=bits, slot=slot, flag=flag, name=name))
        if not group or total > width:
            raise SchemaError(f"the bit fields take {total} of the {width} bits")
        cls.items.append(Member("Bits", width=width, order=bits_order, size=len(group)))
        cls.items.extend(group)
        children = []
    elif statement == "blocks":
        count = words.positional.pop(0)
        if count not in cls.counts:
            raise SchemaError(f"blocks {count}: no count of that name declared before")
        id_width = number(words.option("id", str(ns.header[0])), "id width")
        entries = []
        for child, child_words, _ in children:
            try:
                when = window(child_words)
                child_words.done()
                list_name = child.split("::")[-1][1:]
                if list_name in [name for name, _ in cls.block_lists]:
                    raise SchemaError(f"{child} is listed twice in {cls.name}")
                cls.declare(list_name, "blocks")
            except (SchemaError, IndexError) as error:
                raise at_line(child_words.line, error)
            cls.accessors.append(("blocks", list_name, len(cls.block_lists), child))
            entries.append((len(cls.block_lists), child, when))
            cls.block_lists.append((list_name, child))
        table = f"k{cls.name}Blocks{sum(1 for i in cls.items if i.op == 'Blocks')}"
        cls.items.append(Member("Blocks", width=id_width, size=cls.counts[count], entries=entries, table=table))
        children = []
    elif statement == "member":
        element = words.positional.pop(0)
        name = words.option("name") or element.split("::")[-1][1:]
        cls.declare(name, "member")
        flag = cls.new_flag(True)
        slot = len(cls.members)
        cls.members.append((name, element))
        cls.accessors.append(("member", name, slot, (flag, element)))
        cls.items.append(Member("Member", slot=slot, flag=flag, when=window(words)))
    elif statement == "unsupported":
        decode = words.option("decode", "stop")
        if decode not in ("stop", "skip"):
            raise SchemaError(f"decode={decode} is not stop or skip")
        cls.items.append(Member("Unsupported", name=" ".join(words.positional),
                                length="ToEnd" if decode == "skip" else "None"))
        words.positional = []
    elif statement == "zeros":
        cls.items.append(Member("Zeros"))
    elif statement == "constructor":
        cls.only_constructor = words.flag("only")
        for name in words.positional:
            if cls.names.get(name) not in ("value", "text"):
                raise SchemaError(f"constructor: '{name}' is no field or text of {cls.name}")
        cls.constructor = list(words.positional)
        words.positional = []
    else:
        raise SchemaError(f"unknown statement '{statement}'")
    if children:
        raise at_line(children[0][1].line, SchemaError(f"'{statement}' takes no indented lines"))
    words.done()


def parse_lines(text):
    """Statements as (indent, keyword, words, line number)."""
    result = []
    for number_, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        if "\t" in line[: len(line) - len(line.lstrip())]:
            raise SchemaError(f"line {number_}: indent with blanks, not tabs")
        indent = len(line) - len(line.lstrip())
        words = line.split()
        result.append((indent, words[0], Words(words[1:], number_), number_))
    return result


def tree(lines):
    """Nests each statement's more indented lines under it: (keyword, words, children)."""
    nodes = []
    stack = [(-1, nodes)]
    for indent, keyword, words, _ in lines:
        while indent <= stack[-1][0]:
            stack.pop()
        children = []
        stack[-1][1].append((keyword, words, children))
        stack.append((indent, children))
    return nodes


class LineError(SchemaError):
    """A schema error that already names its line."""


def at_line(line, error):
    if isinstance(error, LineError):
        return error
    text = "a statement lacks a word" if isinstance(error, IndexError) else str(error)
    return LineError(f"line {line}: {text}")


def parse(text, ns):
    for keyword, words, children in tree(parse_lines(text)):
        try:
            parse_top(keyword, words, children, ns)
        except (SchemaError, IndexError) as error:
            raise at_line(words.line, error)


def parse_top(keyword, words, children, ns):
    ns.lines.setdefault(keyword, words.line)
    if keyword in ("request", "response", "subblock", "datablock"):
        parse_class(keyword, words, children, ns)
        return
    if children:
        raise at_line(children[0][1].line, SchemaError(f"'{keyword}' takes no indented lines"))
    if keyword == "namespace":
        ns.name = words.positional.pop(0)
    elif keyword == "resource":
        ns.resource = number(words.positional.pop(0), "resource", 0xFF)
    elif keyword == "version":
        ns.version = version(words.positional.pop(0))
    elif keyword == "common":
        ns.common = words.positional.pop(0)
        version(ns.common)
    elif keyword == "version-query":
        ns.version_query = True
    elif keyword == "zero-tail":
        ns.zero_tail = True
    elif keyword == "subblock-header":
        ns.header = header_form(words.positional.pop(0))
    elif keyword == "import":
        ns.imports.append(words.positional.pop(0))
    else:
        raise SchemaError(f"unknown statement '{keyword}'")
    words.done()


def parse_class(kind, words, children, ns):
    if ns.name is None or ns.version is None:
        raise SchemaError("namespace and version come before the classes")
    if ns.resource is None and kind in ("request", "response"):
        raise SchemaError("a namespace with messages has a resource")
    name = words.positional.pop(0)
    if any(c.name == name for c in ns.classes):
        raise SchemaError(f"class {name} is declared twice")
    cls = Class(kind, name, ns)
    cls.line = words.line
    cls.version = version(words.option("version")) if words.option("version") else ns.version
    cls.accepts = window(words)
    cls.common = words.flag("common")
    cls.header = header_form(words.option("header")) if words.option("header") else ns.header
    ident = words.option("id")
    cls.sub_id = -1
    if kind in ("request", "response", "subblock"):
        if ident is None:
            raise SchemaError(f"{name} has no id=")
        if "/" in ident:
            main, sub = ident.split("/")
            cls.id, cls.sub_id = number(main, "id", 0xFF), number(sub, "sub-message id", 0xFF)
        else:
            cls.id = number(ident, "id", 0xFF if kind != "subblock" or cls.header[0] == 8 else 0xFFFF)
    elif ident is not None:
        raise SchemaError("a data block has no id")
    else:
        cls.id = 0
    words.done()
    for keyword, body_words, grandchildren in children:
        try:
            parse_body(cls, ns, keyword, body_words, grandchildren)
        except (SchemaError, IndexError) as error:
            raise at_line(body_words.line, error)
    if cls.only_constructor and kind != "request":
        raise SchemaError(f"{name}: only a request may have only a field constructor")
    ns.classes.append(cls)


# ---------------------------------------------------------------------------- output

def cpp_version(v):
    return f"{{{v[0]}, {v[1]}}}"


def cpp_range(r):
    lower, upper = r
    if lower == (0, 0) and upper is None:
        return "kAnyVersion"
    upper_text = f"CIsiVersion{cpp_version(upper)}" if upper else "std::nullopt"
    return f"{{{cpp_version(lower)}, {upper_text}}}"


def cpp_item(cls, item):
    parts = [f".op = Op::{item.op}"]
    for key in ("width", "order", "slot", "flag"):
        if key in item.__dict__ and not (key == "order" and item.order == 0):
            parts.append(f".{key} = {getattr(item, key)}")
    if getattr(item, "length", "None") != "None":
        parts.append(f".length = Length::{item.length}")
    if "size" in item.__dict__:
        parts.append(f".size = {item.size}")
    if item.op == "Text":
        parts.append(f".type = CharType::{item.type}")
        if item.terminator:
            parts.append(".terminator = true")
    if getattr(item, "countCheck", False):
        parts.append(".countCheck = true")
    if getattr(item, "deferred", False):
        parts.append(".deferred = true")
    if getattr(item, "name", None):
        parts.append(f'.name = "{item.name}"')
    if getattr(item, "when", None) and cpp_range(item.when) != "kAnyVersion":
        parts.append(f".when = {cpp_range(item.when)}")
    if item.op == "Blocks":
        parts.append(f".entries = {item.table}")
    return "{" + ", ".join(parts) + "}"


def param(name):
    return name[0].lower() + name[1:]


# The protected helpers of CGenerated that the accessors call.
RUNTIME_HELPERS = {"Value", "SetValue", "Text", "SetText", "Element", "Count", "Add", "MemberValue", "SetMember"}


def accessor_names(cls):
    for kind, name, _, _ in cls.accessors:
        yield f"Get{name}"
        if kind in ("value", "text", "member"):
            yield f"Set{name}"
        else:
            yield f"Get{name}Count"
            yield f"Add{name}"


def class_declaration(cls):
    base = f"CGenerated<{cls.name}, {len(cls.values)}, {cls.flags}, {len(cls.texts)}, {len(cls.lists)}>"
    out = [f"class {cls.name} final : public {base} {{", "public:", "    static const ClassInfo kInfo;", ""]
    names = set(cls.names)
    if cls.constructor is not None:
        if not cls.only_constructor:
            out.append(f"    {cls.name}() = default;")
        params = []
        for name in cls.constructor:
            kind = cls.names[name]
            params.append(f"DWORD {param(name)}" if kind == "value" else f"std::u16string_view {param(name)}")
        body = " ".join(f"Set{name}({param(name)});" for name in cls.constructor)
        explicit = "explicit " if len(params) == 1 else ""
        out.append(f"    {explicit}{cls.name}({', '.join(params)}) {{ {body} }}")
    else:
        out.append(f"    {cls.name}() = default;")
    if "Data" in names:  # the list or field getters would hide the message interface's
        out.append("    using CGeneratedImpl::GetData;")
        out.append("    using CGeneratedImpl::SetData;")
    out.append("")
    for kind, name, slot, extra in cls.accessors:
        if kind == "value":
            flag_args = f"{slot}, {extra}, " if extra >= 0 else f"{slot}, "
            getter = f'Value({slot}, {extra}, "Get{name}")' if extra >= 0 else f"Value({slot})"
            out.append(f"    DWORD Get{name}() const {{ return {getter}; }}")
            out.append(f"    void Set{name}(DWORD value) {{ SetValue({flag_args}value); }}")
        elif kind == "text":
            flag_args = f"{slot}, {extra}, " if extra >= 0 else f"{slot}, "
            getter = f'Text({slot}, {extra}, "Get{name}")' if extra >= 0 else f"Text({slot})"
            out.append(f"    const std::u16string& Get{name}() const {{ return {getter}; }}")
            out.append(f"    void Set{name}(std::u16string_view text) {{ SetText({flag_args}text); }}")
        elif kind == "list":
            out.append(f'    DWORD Get{name}(DWORD index) const {{ return Element({slot}, index, "Get{name}()"); }}')
            out.append(f"    DWORD Get{name}Count() const {{ return Count({slot}); }}")
            out.append(f"    void Add{name}(DWORD value) {{ Add({slot}, value); }}")
        elif kind == "blocks":
            element = extra
            out.append(f'    const {element}& Get{name}(DWORD index) const {{ return Element(m_{name}, index, "Get{name}()"); }}')
            out.append(f"    DWORD Get{name}Count() const {{ return static_cast<DWORD>(m_{name}.size()); }}")
            out.append(f"    void Add{name}(const {element}& element) {{ m_{name}.push_back(element); }}")
        elif kind == "member":
            flag, element = extra
            out.append(f'    const {element}& Get{name}() const {{ return MemberValue(m_{name}, {flag}, "Get{name}"); }}')
            out.append(f"    void Set{name}(const {element}& block) {{ SetMember(m_{name}, {flag}, block); }}")
    shadowed = sorted(set(accessor_names(cls)) & RUNTIME_HELPERS)
    if shadowed:  # an accessor as SetValue of a field "Value" would hide the runtime's own
        out.append("")
        out.append("private:")
        out.extend(f"    using CGenerated::{name};" for name in shadowed)
    if cls.block_lists or cls.members:
        out.append("")
        out.append("protected:")
        if cls.block_lists:
            lists = ", ".join(f"m_{name}" for name, _ in cls.block_lists)
            out.append(f"    BlockListRef BlockList(std::size_t index) override {{ return SelectList(index, {lists}); }}")
        if cls.members:
            members = ", ".join(f"m_{name}" for name, _ in cls.members)
            out.append(f"    CGeneratedImpl& MemberBlock(std::size_t index) override {{ return SelectMember(index, {members}); }}")
        out.append("")
        out.append("private:")
        for name, element in cls.block_lists:
            out.append(f"    std::vector<{element}> m_{name};")
        for name, element in cls.members:
            out.append(f"    {element} m_{name};")
    out.append("};")
    return "\n".join(out)


KINDS = {"request": "Request", "response": "Response", "subblock": "SubBlock", "datablock": "DataBlock"}


def class_definition(cls, ns):
    out = []
    for item in cls.items:
        if item.op == "Blocks":
            entries = ", ".join(f"{{{index}, &{element}::kInfo, {cpp_range(when)}}}" for index, element, when in item.entries)
            out.append(f"constexpr BlockEntry {item.table}[] = {{{entries}}};")
    if cls.items:
        out.append(f"constexpr Item k{cls.name}Items[] = {{")
        out.extend(f"    {cpp_item(cls, item)}," for item in cls.items)
        out.append("};")
    if cls.defaults:
        out.append(f"constexpr DWORD k{cls.name}Defaults[] = {{{', '.join(str(d) for d in cls.defaults)}}};")
    own_length = any(item.op == "BlockLength" for item in cls.items)  # the header is then the id alone
    fields = [
        f'.name = "Qel::ServerApi::{ns.name}::{cls.name}"',
        f".kind = ClassKind::{KINDS[cls.kind]}",
        f".version = {cpp_version(cls.version)}",
        f".accepts = {cpp_range(cls.accepts)}",
        f".resource = {'kResource' if ns.resource is not None else 0}",
        f".id = {hex(cls.id)}",
        f".subId = {hex(cls.sub_id) if cls.sub_id >= 0 else -1}",
        f".idWidth = {cls.header[0]}",
        f".headerFiller = {0 if own_length else cls.header[1]}",
        f".lengthWidth = {0 if own_length else cls.header[2]}",
        f".items = {'k' + cls.name + 'Items' if cls.items else '{}'}",
        f".defaults = {'k' + cls.name + 'Defaults' if cls.defaults else '{}'}",
        f".blockLists = {len(cls.block_lists)}",
        f".members = {len(cls.members)}",
        f".checkCommon = {'nullptr' if cls.common or cls.kind != 'response' else '&CheckCommonMessage'}",
    ]
    info = f"constinit const ClassInfo {cls.name}::kInfo = {{\n    " + ",\n    ".join(fields) + "};"
    return out, info


def referenced(cls):
    return [element for _, element in cls.block_lists] + [element for _, element in cls.members]


def ordered(classes):
    """Every class after the classes of its own namespace that it holds."""
    by_name = {c.name: c for c in classes}
    done, result, visiting = set(), [], set()

    def visit(cls):
        if cls.name in done:
            return
        if cls.name in visiting:
            raise LineError(f"line {cls.line}: {cls.name} holds itself")
        visiting.add(cls.name)
        for element in referenced(cls):
            if "::" not in element:
                if element not in by_name:
                    raise LineError(f"line {cls.line}: {cls.name} holds {element}, which is not declared")
                if by_name[element].kind not in ("subblock", "datablock"):
                    raise LineError(f"line {cls.line}: {cls.name} holds {element}, which is no sub-block or data block")
                visit(by_name[element])
        visiting.discard(cls.name)
        done.add(cls.name)
        result.append(cls)

    for cls in classes:
        visit(cls)
    return result


def read_schema(schema_path):
    with open(schema_path, encoding="utf-8") as f:
        text = f.read()
    ns = Namespace()
    parse(text, ns)
    if ns.name is None:
        raise LineError("line 1: no namespace")
    if ns.common:
        parse(COMMON_RESPONSES.format(v=ns.common), ns)
        if ns.version_query:
            parse(VERSION_QUERY.format(v=ns.common), ns)
    elif ns.version_query:
        raise LineError(f"line {ns.lines['version-query']}: version-query needs common")
    if ns.zero_tail:
        for cls in ns.classes:
            if cls.kind == "response" and not any(item.op == "Zeros" for item in cls.items):
                cls.items.append(Member("Zeros"))
    return ns


def generate_response_list(header_path, schema_paths):
    includes, responses = [], []
    for schema_path in sorted(schema_paths):
        ns = read_schema(schema_path)
        includes.append(f'#include "serverapi/{os.path.splitext(os.path.basename(schema_path))[0]}.h"')
        responses += [f"{ns.name}::{c.name}" for c in ns.classes if c.kind == "response"]
    text = "\n".join(["// Generated from the schemas by serverapi/generator/generate.py --responses.", "#pragma once", "",
                      "#include <tuple>", ""] + includes + ["", "namespace Qel::ServerApi {", "",
                      "using EveryResponse = std::tuple<", ",\n".join(f"    {r}" for r in responses) + ">;", "",
                      "}  // namespace Qel::ServerApi", ""])
    os.makedirs(os.path.dirname(header_path) or ".", exist_ok=True)
    write_if_changed(header_path, text)


def generate(schema_path, output_dir):
    stem = os.path.splitext(os.path.basename(schema_path))[0]
    ns = read_schema(schema_path)
    has_common = ns.common is not None
    responses = [c for c in ns.classes if c.kind == "response"]
    if not has_common and responses:
        raise LineError(f"line {responses[0].line}: a namespace with responses needs common")
    classes = ordered(ns.classes)
    source = os.path.basename(schema_path)
    banner = f"// Generated from {source} by serverapi/generator/generate.py; edit the schema, not this file."

    header = [banner, "#pragma once", "", '#include "serverapi/generated.h"']
    header += [f'#include "serverapi/{name.lower()}.h"' for name in ns.imports]
    header += ["", f"namespace Qel::ServerApi::{ns.name} {{", ""]
    if ns.resource is not None:
        header += [f"inline constexpr BYTE kResource = {hex(ns.resource)};", ""]
    if has_common:
        header += ["// The server's common-response check, run first by every response but the common ones.",
                   "void CheckCommonMessage(const std::vector<BYTE>& bytes);", ""]
    for cls in classes:
        header += [class_declaration(cls), ""]
    header += [f"}}  // namespace Qel::ServerApi::{ns.name}", ""]

    body = [banner, f'#include "serverapi/{stem}.h"', "", f"namespace Qel::ServerApi::{ns.name} {{", ""]
    if has_common:
        body += ["void CheckCommonMessage(const std::vector<BYTE>& bytes)", "{",
                 "    ServerApi::CheckCommonMessage<CCommServiceNotIdentifiedResp, CCommIsaEntityNotReachableResp,",
                 "                                  CCommServiceNotAuthenticatedResp>(bytes);", "}", ""]
    body += ["namespace {", ""]
    definitions = []
    for cls in classes:
        tables, info = class_definition(cls, ns)
        body += tables
        definitions.append(info)
    body += ["", "}  // namespace", ""]
    body += [d + "\n" for d in definitions]
    body += [f"}}  // namespace Qel::ServerApi::{ns.name}", ""]

    target = os.path.join(output_dir, "serverapi")
    os.makedirs(target, exist_ok=True)
    write_if_changed(os.path.join(target, stem + ".h"), "\n".join(header))
    write_if_changed(os.path.join(target, stem + ".cpp"), "\n".join(body))


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    listing = len(argv) >= 3 and argv[1] == "--responses"
    if not listing and len(argv) != 3:
        sys.stderr.write("usage: generate.py SCHEMA.isi OUTPUT_DIR | --responses HEADER SCHEMA.isi...\n")
        return 2
    try:
        if listing:
            generate_response_list(argv[2], argv[3:])
        else:
            generate(argv[1], argv[2])
    except SchemaError as error:
        sys.stderr.write(f"{argv[1]}: {error}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
