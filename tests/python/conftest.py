# SPDX-License-Identifier: MIT
"""Runs Python programs on boardsim's simulated board, and reads back what
the displays showed from its log.

The build tree hands the paths over in the environment: PERIPH_LIBRARY
(the library built here, which the package loads in place of the installed
one), PERIPH_BOARDSIM, PERIPH_HEADER, PERIPH_PROGRAMS (where periph-probe
is), CC and PERIPH_LIBDIR for the C programs some tests compare with."""

from __future__ import annotations

import json
import os
import subprocess
import sys
import textwrap
from dataclasses import dataclass, field
from pathlib import Path

import pytest


def needed(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set: run these tests through ctest")
    return value


@dataclass
class Run:
    status: int
    stdout: str
    stderr: str
    events: list[dict] = field(default_factory=list)

    def of(self, event: str) -> list[dict]:
        return [e for e in self.events if e["event"] == event]

    def frames(self, display: str | None = None) -> list[dict]:
        return [f for f in self.of("frame") if display is None or f["display"] == display]

    def last_frame(self, display: str | None = None) -> dict:
        frames = self.frames(display)
        assert frames, f"no frame of {display or 'any display'}:\n{self.stderr}"
        return frames[-1]

    def bus_bytes(self, display: str) -> int:
        return sum(e["bytes"] for e in self.of("bytes") if e["display"] == display)

    @property
    def lines(self) -> list[str]:
        return self.stdout.splitlines()

    def violations(self) -> list[dict]:
        return self.of("violation")


class Board:
    """boardsim, ready to run programs in a folder of the test's own."""

    def __init__(self, folder: Path) -> None:
        self.folder = folder
        self.boardsim = needed("PERIPH_BOARDSIM")
        self.runs = 0

    def run(self, program: str | list[str], *, displays: tuple[str, ...] = (), script: str = "",
            env: dict[str, str] | None = None, timeout: float = 60, violations_expected: bool = False) -> Run:
        """Runs `program` (Python source, or a command line) under boardsim
        with the displays and the script given, as fast as the bus allows.
        A model's protocol violation fails the test unless the test expects
        some (and then checks them itself)."""
        self.runs += 1
        stem = self.folder / f"run{self.runs}"
        if isinstance(program, str):
            source = stem.with_suffix(".py")
            source.write_text(textwrap.dedent(program))
            command = [sys.executable, str(source)]
        else:
            command = program
        script_file = stem.with_suffix(".script")
        script_file.write_text(textwrap.dedent(script))
        log = stem.with_suffix(".jsonl")
        arguments = [self.boardsim, "--strict", "--headless", "--bus-khz", "0", "--script", str(script_file), "--log", str(log)]
        for display in displays:
            arguments += ["--display", display]
        done = subprocess.run(arguments + ["--", *command], capture_output=True, text=True, timeout=timeout,
                              env={**os.environ, **(env or {})})
        events = [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []
        run = Run(done.returncode, done.stdout, done.stderr, events)
        assert violations_expected or not run.violations(), run.violations()
        return run


@pytest.fixture
def board(tmp_path: Path) -> Board:
    return Board(tmp_path)


@pytest.fixture(scope="module")
def module_board(tmp_path_factory: pytest.TempPathFactory) -> Board:
    return Board(tmp_path_factory.mktemp("board"))


def codes(frame: dict, line: int) -> list[int]:
    """The cell codes a frame's line shows (the log writes each code as the
    character of that number)."""
    if "codes" in frame:
        return frame["codes"][line]
    return [ord(c) for c in frame["lines"][line]]
