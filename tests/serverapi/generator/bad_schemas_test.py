#!/usr/bin/env python3
"""The schema generator refuses each bad schema with the number of the line that is wrong.

    bad_schemas_test.py GENERATOR

Each case is a schema with one fault; the generator must exit with 1, write nothing, and
say "SCHEMA: line N: ..." with N the faulty line and a text that names the fault.
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

GENERATOR = None

# The lines above every case: a namespace with messages and its common responses.
HEAD = """\
namespace Test
resource 0x43
version 1.0
common 0.31
"""

# (what is wrong, schema, line, a piece of the error text)
CASES = [
    ("an empty schema", "", 1, "no namespace"),
    ("a class before the namespace", "request CReq id=1\n", 1, "namespace and version come before"),
    ("messages without a resource", "namespace Test\nversion 1.0\nrequest CReq id=1\n", 3, "has a resource"),
    ("responses without common", "namespace Test\nresource 1\nversion 1.0\nresponse CResp id=2\n", 4, "needs common"),
    ("version-query without common", "namespace Test\nresource 1\nversion 1.0\nversion-query\n", 4, "needs common"),
    ("an unknown statement", HEAD + "frobnicate 3\n", 5, "unknown statement 'frobnicate'"),
    ("an unknown statement in a class", HEAD + "request CReq id=1\n  frobnicate 3\n", 6, "unknown statement"),
    ("a resource out of range", "namespace Test\nresource 0x143\n", 2, "out of range"),
    ("a version that is no version", "namespace Test\nversion 1\n", 2, "MAJOR.MINOR"),
    ("a statement that lacks a word", "namespace\n", 1, "lacks a word"),
    ("a tab in the indent", HEAD + "request CReq id=1\n\tfiller 8\n", 6, "not tabs"),
    ("indented lines under a namespace statement", HEAD + "resource 2\n  filler 8\n", 6, "takes no indented lines"),
    ("indented lines under a field", HEAD + "request CReq id=1\n  field A 8\n    filler 8\n", 7,
     "takes no indented lines"),
    ("a class declared twice", HEAD + "request CReq id=1\nrequest CReq id=2\n", 6, "declared twice"),
    ("a message without an id", HEAD + "request CReq\n", 5, "has no id="),
    ("a data block with an id", HEAD + "datablock CData id=3\n", 5, "has no id"),
    ("an id out of range", HEAD + "request CReq id=0x100\n", 5, "out of range"),
    ("an unknown option", HEAD + "request CReq id=1 colour=red\n", 5, "unknown words: colour"),
    ("a width that is no scalar width", HEAD + "request CReq id=1\n  field A 12\n", 6, "not 8, 16 or 32"),
    ("a field declared twice", HEAD + "request CReq id=1\n  field A 8\n  field A 16\n", 7, "declared twice"),
    ("a name that is no name", HEAD + "request CReq id=1\n  field 9lives 8\n", 6, "is not a name"),
    ("a filler of no whole byte", HEAD + "request CReq id=1\n  filler 12\n", 6, "whole number of bytes"),
    ("a list without its length", HEAD + "response CResp id=1\n  list Data 8\n", 6, "give count=, fixed= or to-end"),
    ("a list with two lengths", HEAD + "response CResp id=1\n  list Data 8 fixed=2 to-end\n", 6, "give one of"),
    ("a list counted by nothing declared", HEAD + "response CResp id=1\n  list Data 8 count=n\n", 6,
     "names no count"),
    ("a text of an unknown character type", HEAD + "response CResp id=1\n  text Name latin1 to-end\n", 6,
     "character type 'latin1'"),
    ("more counts than a class holds", HEAD + "response CResp id=1\n" + "".join(f"  count c{i} 8\n" for i in range(9)),
     14, "more than 8 counts"),
    ("bit fields wider than their word", HEAD + "response CResp id=1\n  bits 8\n    A 5\n    B 4\n", 6,
     "take 9 of the 8 bits"),
    ("a bit field of no bits", HEAD + "response CResp id=1\n  bits 8\n    A 0\n    B 4\n", 7, "of 0 bits"),
    ("a bit field with an unknown word", HEAD + "response CResp id=1\n  bits 8\n    A 2\n    B 4 sideways\n", 8,
     "unknown words: sideways"),
    ("blocks counted by nothing declared", HEAD + "response CResp id=1\n  blocks n\n    CSb\n", 6,
     "no count of that name"),
    ("a block listed twice", HEAD + "subblock CSb id=1\nresponse CResp id=1\n  count n 8\n  blocks n\n    CSb\n    CSb\n",
     10, "listed twice"),
    ("a block entry with a bad bound", HEAD + "subblock CSb id=1\nresponse CResp id=1\n  count n 8\n  blocks n\n"
     "    CSb from=x\n", 9, "MAJOR.MINOR"),
    ("a block of no declared class", HEAD + "response CResp id=1\n  count n 8\n  blocks n\n    CMissing\n", 5,
     "not declared"),
    ("a member that is a message", HEAD + "request CReq id=1\nresponse CResp id=2\n  member CReq\n", 6,
     "no sub-block or data block"),
    ("a sub-block that holds itself", HEAD + "subblock CSb id=1\n  member CSb\n", 5, "holds itself"),
    ("a constructor of no field", HEAD + "request CReq id=1\n  field A 8\n  constructor B\n", 7,
     "no field or text"),
    ("a response with only a field constructor", HEAD + "response CResp id=1\n  field A 8\n  constructor A only\n", 5,
     "only a request"),
    ("an unsupported item decoded neither way", HEAD + "response CResp id=1\n  unsupported rest decode=guess\n", 6,
     "decode=guess is not stop or skip"),
    ("a sub-block header of no form", "namespace Test\nversion 1.0\nsubblock-header 12/8\n", 3, "ID/LENGTH"),
    ("a comment does not hide the fault", HEAD + "# the request\nrequest CReq id=1  # comment\n  field A 7\n", 7,
     "not 8, 16 or 32"),
]


def generate(folder, schema, output):
    """Runs the generator on `schema`, written to FOLDER/test.isi; answers its path and result."""
    path = os.path.join(folder, "test.isi")
    with open(path, "w", encoding="utf-8") as f:
        f.write(schema)
    return path, subprocess.run([sys.executable, GENERATOR, path, output], capture_output=True, text=True)


class BadSchemas(unittest.TestCase):
    def test_each_is_refused_with_its_line(self):
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "out")
            for what, schema, line, text in CASES:
                with self.subTest(what):
                    path, result = generate(folder, schema, output)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertTrue(result.stderr.startswith(f"{path}: line {line}: "), result.stderr)
                    self.assertIn(text, result.stderr)
                    self.assertFalse(os.path.exists(output), "nothing is written for a bad schema")

    def test_a_good_schema_passes(self):
        # The frame of the cases is sound: with a sound class it generates.
        with tempfile.TemporaryDirectory() as folder:
            _, result = generate(folder, HEAD + textwrap.dedent("""\
                request CReq id=1
                  field A 8
                response CResp id=2
                  count n 8
                  list Data 8 count=n
                """), folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(os.path.exists(os.path.join(folder, "serverapi", "test.h")))


if __name__ == "__main__":
    GENERATOR = sys.argv.pop(1)
    unittest.main()
