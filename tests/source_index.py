#!/usr/bin/env python3
"""Every source file is named in an index, and every index names real files.

    tests/source_index.py SOURCE-DIR

The files looked at are the program's (comm/, console/, door/, platform/,
wall/, tool/) and the support code that the tests, benchmarks and fuzz
targets share (tests/support/).  The tests, benchmarks and fuzz targets are
not: each of their folders holds one kind of program, each file named for
what it tests, measures or feeds, and the folder's CMake list builds them.

A file is named in an index when
  - ARCHITECTURE.md names it in a code span: by its path from the top of
    the tree, or by its name alone where no other file looked at has it; or
  - a header's index line names it: a comment line that begins with one or
    more file names (separated by ", ") and goes on, after a colon or two
    blanks, with what they are for.  A name there is read from the header's
    own folder first, then from the top of the tree.
An index line or a path in ARCHITECTURE.md that names no file fails too, so
that a renamed or removed file takes its index entry with it.  And each
.cpp of the program opens with a comment that says what it is for.
"""

import re
import sys
from pathlib import Path

PROGRAM = ["comm", "console", "door", "platform", "wall", "tool"]
SUPPORT = ["tests/support"]

NAME = r"[A-Za-z0-9_./-]+\.(?:cpp|h)"
INDEX_LINE = re.compile(rf"^\s*//\s+((?:{NAME})(?:, {NAME})*)(?::\s+|\s\s+)\S")


def sources(top, folders):
    return sorted(p.relative_to(top).as_posix() for folder in folders
                  for p in (top / folder).rglob("*") if p.suffix in (".cpp", ".h") and p.is_file())


def main():
    top = Path(sys.argv[1])
    files = sources(top, PROGRAM + SUPPORT)
    by_name = {}
    for f in files:
        by_name.setdefault(Path(f).name, []).append(f)

    named = set()
    faults = []

    architecture = (top / "ARCHITECTURE.md").read_text(encoding="utf-8")
    for span in re.findall(r"`([^`\n]+)`", architecture):
        if span in files:
            named.add(span)
        elif len(by_name.get(span, [])) == 1:
            named.add(by_name[span][0])
        elif "/" in span and re.fullmatch(NAME, span) and not (top / span).exists():
            faults.append(f"ARCHITECTURE.md: names {span}, which is not there")

    for header in (f for f in files if f.endswith(".h")):
        folder = Path(header).parent
        lines = (top / header).read_text(encoding="utf-8").splitlines()
        for number, line in enumerate(lines, 1):
            match = INDEX_LINE.match(line)
            if not match:
                continue
            for name in match.group(1).split(", "):
                for path in ((folder / name).as_posix(), name):
                    if (top / path).is_file():
                        named.add(path)
                        break
                else:
                    faults.append(f"{header}:{number}: names {name}, which is not there")

    for f in files:
        if f not in named:
            faults.append(f"{f}: named in no index (ARCHITECTURE.md, or a header's list of its folder's files)")

    for f in sources(top, PROGRAM):
        if f.endswith(".cpp"):
            first = (top / f).read_text(encoding="utf-8").split("\n", 1)[0]
            if not first.startswith("// "):
                faults.append(f"{f}: does not open with a comment saying what it is for")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
