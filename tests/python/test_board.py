# SPDX-License-Identifier: MIT
"""periph.board(), periph.gpio() and python3 -m periph on the simulated board."""

import os
import subprocess
import sys

import pytest


def test_the_board_and_its_pins(board):
    run = board.run("""
        import periph
        print(periph.board())
        print([periph.gpio(pin) for pin in (3, 5, 11, 40)])
        """, script="10000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["Board(model='periph virtual board', compatible=('periph,virtual-board',))",
                         "[2, 3, 17, 21]"]


def test_an_unsupported_board_raises_the_librarys_message():
    run = subprocess.run([sys.executable, "-c", UNSUPPORTED], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    if run.stdout.startswith("Board("):
        pytest.skip(f"this machine is a supported board: {run.stdout}")
    assert run.stdout.startswith(("Cannot identify the board", "Unsupported board")), run.stdout
    if run.stdout.startswith("Cannot identify the board"):
        assert "run the program under boardsim" in run.stdout, run.stdout


# Outside boardsim, the device tree is this machine's (or there is none).
UNSUPPORTED = """
import periph
try:
    print(periph.board())
except periph.Error as error:
    print(error)
"""


def test_the_module_runs_the_probe(board):
    path = f"{os.environ['PERIPH_PROGRAMS']}:{os.environ.get('PATH', '/usr/bin:/bin')}"
    run = board.run([sys.executable, "-m", "periph"], displays=("1:0x3f:pcf8574:20x4",), script="10000 quit",
                    env={"PATH": path})
    assert run.status == 0, run.stderr
    assert any('LCDOpen("1:0x3F:pcf8574:16x2")' in line for line in run.lines), run.stdout
    missing = board.run([sys.executable, "-m", "periph"], script="10000 quit", env={"PATH": "/nonexistent"})
    assert missing.status == 1
    assert "install the Debian package periph-tools" in missing.stderr
