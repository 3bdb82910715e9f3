#!/usr/bin/env python3
"""Builds the lens identification table from the public lens list of Debian's ExifTool
package (Image/ExifTool/Nikon.pm, %nikonLensIDs) and the table's own row names.

Usage: generate.py <Nikon.pm> <lens-names.txt> <output.cpp>

Each row's name is looked up among the package's lenses; the k-th row of a name takes the
k-th key of that name in file order. Any failed check stops the build."""

import re
import sys

# Names the package spells otherwise than the table.
RENAMED = {
    "Tamron AF 16-300mm f/3.5-6.3 Di II VC PZD (B016)": "Tamron 16-300mm f/3.5-6.3 Di II VC PZD (B016)",
    "Tamron AF 18-200mm f/3.5-6.3 Di II VC (B018)": "Tamron 18-200mm f/3.5-6.3 Di II VC (B018)",
    "Tamron AF 18-400mm f/3.5-6.3 Di II VC HLD (B028)": "Tamron 18-400mm f/3.5-6.3 Di II VC HLD (B028)",
    "Sigma 80-400mm f4.5-5.6 APO DG D OS": "Sigma 80-400mm F4.5-5.6 APO DG D OS",
}

# Rows (1-based) that carry a value combination of an earlier row.
SHARED = [(57, 479), (63, 269), (140, 472), (478, 480), (483, 484), (533, 535)]

CHECKED_ROWS = {
    1: (1, 88, 80, 80, 20, 20, 2, 0),
    2: (1, 88, 80, 80, 20, 20, 5, 0),
    38: (36, 72, 96, 128, 36, 36, 26, 2),
    75: (60, 72, 96, 128, 36, 36, 59, 2),
    104: (83, 72, 96, 128, 36, 36, 87, 2),
    105: (83, 72, 96, 128, 36, 36, 96, 2),
    147: (131, 0, 176, 176, 90, 90, 136, 4),
    237: (1, 0, 0, 0, 0, 0, 2, 0),
    238: (1, 0, 0, 0, 0, 0, 8, 0),
    239: (0, 0, 0, 0, 0, 0, 241, 12),
    240: (0, 0, 0, 0, 0, 0, 242, 24),
    241: (0, 0, 0, 0, 0, 0, 225, 18),
    297: (72, 72, 43, 68, 36, 48, 75, 6),
    318: (255, 64, 45, 128, 44, 64, 75, 6),
    547: (0, 0, 0, 0, 0, 0, 0, 1),
    548: (0, 0, 72, 72, 83, 83, 0, 1),
    556: (0, 64, 17, 17, 44, 44, 0, 0),
    557: (0, 88, 100, 100, 32, 32, 0, 0),
}

FIELD_MAXIMA = (255, 96, 190, 202, 90, 108, 253, 206)


def fail(message):
    sys.exit("nikon lens table: " + message)


def perl_string(text):
    """The value of a single- or double-quoted Perl string literal (the forms the list uses)."""
    quote, body = text[0], text[1:-1]
    if quote == "'":
        return body.replace("\\'", "'").replace("\\\\", "\\")
    return re.sub(r'\\(.)', r'\1', body)


def package_lenses(path):
    with open(path, encoding="latin-1") as f:
        source = f.read()
    start = source.find("%nikonLensIDs = (")
    if start < 0:
        fail("no lens list in " + path)
    end = source.find("\n);", start)
    entry = re.compile(r"""^\s*'([0-9A-F]{2}(?: [0-9A-F]{2}){7})(?:\.\d+)?'\s*=>\s*('(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*")\s*,""",
                       re.M)
    lenses = []  # (values, name) in file order
    for m in entry.finditer(source, start, end):
        values = tuple(int(h, 16) for h in m.group(1).split())
        lenses.append((values, perl_string(m.group(2))))
    if len(lenses) < 557:
        fail("only %d lenses in %s" % (len(lenses), path))
    return lenses


def build(lenses, names):
    keys_of = {}
    for values, name in lenses:
        keys_of.setdefault(name, []).append(values)
    used = {}
    rows = []
    for number, name in enumerate(names, start=1):
        wanted = RENAMED.get(name, name)
        keys = keys_of.get(wanted)
        k = used.get(name, 0)
        if not keys or k >= len(keys):
            fail("row %d: the package has no key for %r (occurrence %d)" % (number, name, k + 1))
        used[name] = k + 1
        rows.append((name, keys[k]))
    return rows


def check(rows):
    if len(rows) != 557:
        fail("%d rows instead of 557" % len(rows))
    for number, values in CHECKED_ROWS.items():
        if rows[number - 1][1] != values:
            fail("row %d holds %s, not %s" % (number, rows[number - 1][1], values))
    first = {}
    shared = []
    for number, (_, values) in enumerate(rows, start=1):
        if values in first:
            shared.append((first[values], number))
        else:
            first[values] = number
    if sorted(shared) != SHARED:
        fail("shared combinations at rows %s" % sorted(shared))
    for field, maximum in enumerate(FIELD_MAXIMA):
        column = [values[field] for _, values in rows]
        if min(column) != 0 or max(column) != maximum:
            fail("field %d spans %d to %d" % (field + 1, min(column), max(column)))


def c_string(text):
    if any(ord(c) < 32 or ord(c) > 126 for c in text):
        fail("name %r is not printable ASCII" % text)
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("?", "\\?") + '"'


def main():
    if len(sys.argv) != 4:
        fail("usage: generate.py <Nikon.pm> <lens-names.txt> <output.cpp>")
    with open(sys.argv[2], encoding="ascii") as f:
        names = [line.rstrip("\n") for line in f if line.strip()]
    rows = build(package_lenses(sys.argv[1]), names)
    check(rows)
    out = ["// Generated from the lens list of Debian's ExifTool package (Image/ExifTool/Nikon.pm,",
           "// GPL or Artistic licence) by tools/nikon-lens-table/generate.py. Do not edit.",
           '#include "FrameworkLib/metadata/NikonLensTable.h"',
           "",
           "const NikonLensRow kNikonLensRows[kNikonLensRowCount] = {"]
    for name, values in rows:
        out.append("    {%s, {%s}}," % (c_string(name), ", ".join(str(v) for v in values)))
    out.append("};")
    with open(sys.argv[3], "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
