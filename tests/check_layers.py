#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The library's source folders are layers: a file includes the library's
own headers only from its own folder or from a folder below it. Prints each
include that runs upwards and exits 1 when there is one. With --must-fail,
checks a copy of the tree with one include turned upwards, and succeeds
only if that check fails."""
import pathlib
import re
import shutil
import sys
import tempfile

# From the bottom up; folders of one rank do not include each other.
RANKS = {"support": 0, "bus": 1, "board": 1, "port": 2, "expanders": 2, "backpack": 3, "controller": 4, "display": 5,
         "api": 6}

def main(src: pathlib.Path) -> int:
    wrong = 0
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    unknown = [f for f in folders if f not in RANKS]
    if unknown:
        print(f"folders with no layer: {', '.join(unknown)} (give each a rank in {__file__})")
        return 1
    loose = [p.name for p in src.iterdir() if p.is_file()]
    if loose:
        print(f"files outside the layers: {', '.join(loose)}")
        return 1
    for path in sorted(src.rglob("*.[ch]*")):
        layer = path.parent.name
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = re.match(r'#include "([a-z]+)/', line)
            if not match:
                continue
            target = match.group(1)
            if target not in RANKS:
                continue
            if RANKS[target] > RANKS[layer] or (RANKS[target] == RANKS[layer] and target != layer):
                print(f"{path.relative_to(src)}:{number}: {layer} includes {target}, which is not below it")
                wrong += 1
    if wrong == 0:
        print(f"layers: every include of {len(list(src.rglob('*.[ch]*')))} files runs downwards")
    return 1 if wrong else 0

def must_fail(src: pathlib.Path) -> int:
    with tempfile.TemporaryDirectory() as scratch:
        copy = pathlib.Path(scratch) / "src"
        shutil.copytree(src, copy)
        status = copy / "support" / "status.h"
        status.write_text(status.read_text() + '#include "display/display.h"\n')
        return 0 if main(copy) == 1 else 1

if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[2] == "--must-fail":
        sys.exit(must_fail(pathlib.Path(sys.argv[1])))
    sys.exit(main(pathlib.Path(sys.argv[1])))
