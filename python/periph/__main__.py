# SPDX-License-Identifier: MIT
"""python3 -m periph [BUS...]: what periph-probe shows (the board, its
buses and the displays that answer, each with the description that opens
it), by running periph-probe itself."""

import os
import shutil
import sys


def main() -> int:
    probe = shutil.which("periph-probe")
    if probe is None:
        print("python3 -m periph runs periph-probe, which is not installed: "
              "install the Debian package periph-tools", file=sys.stderr)
        return 1
    sys.stdout.flush()
    os.execv(probe, [probe, *sys.argv[1:]])
    return 1  # not reached: execv replaces this process or raises


if __name__ == "__main__":
    sys.exit(main())
