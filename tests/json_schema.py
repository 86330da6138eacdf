#!/usr/bin/python3
"""Reads quorlin-cli's --json output the way a script would and checks it
against a table of rows, one argument each: "PATH TYPE" or "PATH TYPE VALUE".

PATH names a value: "start_hz", "reference.position", "failures[0].cause";
"[*]" stands for every element of an array. TYPE is one of object, array,
string, integer, number (an integer or not), boolean, null. VALUE, when given,
is JSON text the value must equal. The table is the whole schema: a value in
the document that no row names fails, and so does a row that names nothing.
The document must be exactly one object, strict JSON (no NaN, no duplicate
keys), ending in a line feed. Exit status 0 when it matches; the faults on
stderr otherwise.
"""
import json
import re
import sys

TYPES = {
    "object": lambda v: isinstance(v, dict),
    "array": lambda v: isinstance(v, list),
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "boolean": lambda v: isinstance(v, bool),
    "null": lambda v: v is None,
}


def strict_object(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key in " + repr(keys))
    return dict(pairs)


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


def walk(value, path, out):
    """Every (path, value) in the document, the document itself as ""."""
    out.append((path, value))
    if isinstance(value, dict):
        for key, item in value.items():
            walk(item, key if not path else path + "." + key, out)
    elif isinstance(value, list):
        for i, item in enumerate(value):
            walk(item, "%s[%d]" % (path, i), out)
    return out


def matches(pattern, path):
    regex = "".join(r"\[\d+\]" if part == "[*]" else re.escape(part) for part in re.split(r"(\[\*\])", pattern))
    return re.fullmatch(regex, path) is not None


def main():
    document_path, rows = sys.argv[1], sys.argv[2:]
    text = open(document_path, encoding="utf-8").read()
    faults = []
    if not text.endswith("\n"):
        faults.append("the output does not end in a line feed")
    document = json.loads(text, object_pairs_hook=strict_object, parse_constant=refuse_constant)
    if not isinstance(document, dict):
        faults.append("the document is not one object")
    values = [(p, v) for p, v in walk(document, "", []) if p]
    named = set()
    for row in rows:
        parts = row.split(" ", 2)
        pattern, type_name = parts[0], parts[1]
        expected = json.loads(parts[2]) if len(parts) == 3 else None
        hits = [(p, v) for p, v in values if matches(pattern, p)]
        if not hits and "[*]" not in pattern:
            faults.append("%s: missing" % pattern)
        for path, value in hits:
            named.add(path)
            if not TYPES[type_name](value):
                faults.append("%s: %r is not of type %s" % (path, value, type_name))
            elif len(parts) == 3 and value != expected:
                faults.append("%s: %r, expected %r" % (path, value, expected))
    for path, _ in values:
        if path not in named:
            faults.append("%s: not in the schema" % path)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
