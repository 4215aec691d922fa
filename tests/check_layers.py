#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The library's source folders are layers: a file includes the library's
own headers only from its own folder or from a folder below it, and only
the C API's folder includes periph.h or calls the functions the library
exports (the rest records errors through support/, as the API does). Prints
each include or call that runs upwards and exits 1 when there is one. With
--must-fail, checks copies of the tree with one include turned upwards and
with one exported function called from below, and succeeds only if both
checks fail."""
import pathlib
import re
import shutil
import sys
import tempfile

# From the bottom up; folders of one rank do not include each other: the
# controller writes to a display port only, the backpack is one, and the
# display puts the two together.
RANKS = {"support": 0, "bus": 1, "board": 1, "port": 2, "expanders": 2, "leds": 2, "backpack": 3, "controller": 3, "display": 4,
         "api": 5}
API = "api"


def exported(src: pathlib.Path) -> list[str]:
    """The functions the version script exports."""
    script = (src.parent / "periph.map").read_text()
    script = re.sub(r"/\*.*?\*/", "", script, flags=re.S)
    return [name for name in re.findall(r"^\s*([A-Za-z_]\w*);", script, re.M) if name != "local"]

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
    calls = re.compile(r"(?<![\w:.>])(" + "|".join(exported(src)) + r")\s*\(")
    for path in sorted(src.rglob("*.[ch]*")):
        layer = path.parent.name
        for number, line in enumerate(path.read_text().splitlines(), 1):
            if layer != API:
                code = line.split("//")[0]
                if line.startswith('#include "periph.h"'):
                    print(f"{path.relative_to(src)}:{number}: {layer} includes periph.h, the C API's header")
                    wrong += 1
                elif call := calls.search(code):
                    print(f"{path.relative_to(src)}:{number}: {layer} calls {call.group(1)}, a function of the C API")
                    wrong += 1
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
    breaks = ['#include "display/display.h"\n', 'inline int failed() { return setLastError("x"); }\n']
    for broken in breaks:
        with tempfile.TemporaryDirectory() as scratch:
            copy = pathlib.Path(scratch) / "lib" / "src"
            shutil.copytree(src, copy)
            shutil.copy(src.parent / "periph.map", copy.parent / "periph.map")
            status = copy / "support" / "status.h"
            status.write_text(status.read_text() + broken)
            if main(copy) != 1:
                return 1
    return 0

if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[2] == "--must-fail":
        sys.exit(must_fail(pathlib.Path(sys.argv[1])))
    sys.exit(main(pathlib.Path(sys.argv[1])))
