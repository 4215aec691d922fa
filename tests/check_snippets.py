#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Builds every C program the documentation shows, as a reader would paste
it, and runs each on the simulated board: the C blocks of the README and of
docs/*.md, and the EXAMPLES of the section-3 manual pages (a block whose
first line is "/* boardsim OPTIONS -- ./app */" runs with those options). Each must build with strict C99
warnings as errors and exit 0 by itself. With --python-path and --library,
the README's Python blocks run there too, with Debian's python3, the
package of this tree and the library just built, each under the boardsim
command its first line gives (keys come by themselves), and every sample
output the README shows as "$ boardsim ..." is that command's output now.

With --must-fail it checks the check: the README's sensor program without
its boardInit() call must be reported as failing."""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile


def documentation(readme):
    """The README's text, and each document's of docs/ beside it."""
    readme = pathlib.Path(readme)
    return "\n".join(path.read_text() for path in [readme] + sorted((readme.parent / "docs").glob("*.md")))


def readme_blocks(text, language="c"):
    return re.findall(r"^```%s\n(.*?)^```$" % language, text, re.S | re.M)


def unroff(line):
    """A line of an .EX block as the reader sees it."""
    for escape, plain in (("\\e", "\\"), ("\\-", "-"), ("\\(dq", '"'), ("\\(aq", "'"), ("\\&", "")):
        line = line.replace(escape, plain)
    return line


def man_blocks(page):
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE$", page.read_text(), re.S | re.M)
    return [unroff(block) for block in blocks if "#include <periph.h>" in block]


# "/* boardsim OPTIONS -- ./app */": the displays a C block needs.
BOARDSIM_C_LINE = re.compile(r"^/\* boardsim (.*?)-- \./app \*/\n")


def check(name, source, args, work):
    """None when the program builds and runs as it should, else why not."""
    c_file = work / (name + ".c")
    program = work / name
    c_file.write_text(source)
    build = [args.cc, "-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror", "-I", args.include, str(c_file),
             "-L", args.libdir, "-lperiph", "-Wl,-rpath," + args.libdir, "-o", str(program)]
    built = subprocess.run(build, capture_output=True, text=True)
    if built.returncode != 0:
        return "does not build:\n" + built.stderr
    line = BOARDSIM_C_LINE.match(source)
    options = [] if line is None else line.group(1).split()
    try:
        ran = subprocess.run([args.boardsim, "--strict", "--headless", "--bus-khz", "0"] + options + ["--", str(program)],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return "did not end within 60 s"
    if ran.returncode != 0:
        return "exits %d under boardsim:\n%s%s" % (ran.returncode, ran.stdout, ran.stderr)
    return None


# Presses of the plate's keys while the README's Python programs run (select
# ends the keys program).
PYTHON_KEYS = "1500 hold up 100\n2500 hold select 100\n"
# "# boardsim OPTIONS -- /usr/bin/python3 FILE": how a block says it runs.
BOARDSIM_LINE = re.compile(r"^# boardsim (.*?)-- /usr/bin/python3 \S+\.py\n")


def boardsim_options(source):
    """The options the block's first line gives boardsim, or None."""
    line = BOARDSIM_LINE.match(source)
    return None if line is None else line.group(1).split()


def check_python(name, source, args, work):
    """None when the program runs to its end on the simulated board, else why not."""
    options = boardsim_options(source)
    if options is None:
        return "its first line is not \"# boardsim [OPTIONS] -- /usr/bin/python3 FILE.py\""
    program = work / (name + ".py")
    program.write_text(source)
    script = work / (name + ".script")
    script.write_text(PYTHON_KEYS)
    environment = {"PATH": "/usr/bin:/bin", "PYTHONPATH": args.python_path, "PERIPH_LIBRARY": args.library,
                   "PYTHONDONTWRITEBYTECODE": "1"}
    try:
        ran = subprocess.run([args.boardsim, "--strict", "--headless", "--bus-khz", "0", "--script", str(script)] + options +
                             ["--", "/usr/bin/python3", str(program)], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=60, env=environment)
    except subprocess.TimeoutExpired:
        return "did not end within 60 s"
    if ran.returncode != 0:
        return "exits %d under boardsim:\n%s%s" % (ran.returncode, ran.stdout, ran.stderr)
    return None


def sample_outputs(text):
    """The README's "$ boardsim ..." samples: (command words, output)."""
    samples = []
    for block in readme_blocks(text, "text"):
        first, _, output = block.partition("\n")
        if first.startswith("$ boardsim "):
            samples.append((first[2:].split(), output))
    return samples


def check_sample(command, output, args, programs):
    """None when the command prints the output now, else the difference."""
    words = [args.boardsim] + ["--bus-khz", "0"] + [
        str(pathlib.Path(programs) / word) if (pathlib.Path(programs) / word).is_file() else word for word in command[1:]]
    ran = subprocess.run(words, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    if ran.stdout == output:
        return None
    return "prints another text now:\n" + ran.stdout


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cc", "--include", "--libdir", "--boardsim", "--readme", "--man-dir"):
        parser.add_argument(option, required=True)
    parser.add_argument("--python-path")
    parser.add_argument("--library")
    parser.add_argument("--programs", help="where periph-probe is, for the sample outputs")
    parser.add_argument("--must-fail", action="store_true")
    args = parser.parse_args()

    snippets = []
    for number, block in enumerate(readme_blocks(documentation(args.readme)), 1):
        snippets.append(("readme_%d" % number, block))
    for page in sorted(pathlib.Path(args.man_dir).glob("*.3")):
        for number, block in enumerate(man_blocks(page), 1):
            snippets.append(("%s_%d" % (page.stem, number), block))

    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        if args.must_fail:
            sensor = [block for name, block in snippets if name.startswith("readme") and "sensorInit" in block]
            if len(sensor) != 1 or "boardInit()" not in sensor[0]:
                print("no README program with sensorInit and boardInit to break")
                return 1
            broken = "\n".join(line for line in sensor[0].splitlines() if "boardInit()" not in line)
            why = check("broken", broken, args, work)
            print("without boardInit:", why)
            return 0 if why is not None else 1
        if len([name for name, _ in snippets if name.startswith("readme")]) < 3:
            print("the README's C programs were not found")
            return 1
        checks = [(name, source, check) for name, source in snippets]
        if args.python_path:
            python = readme_blocks(documentation(args.readme), "python")
            if len(python) < 3:
                print("the README's Python programs were not found")
                return 1
            checks += [("readme_python_%d" % number, block, check_python) for number, block in enumerate(python, 1)]
        if args.programs:
            samples = sample_outputs(documentation(args.readme))
            if not samples:
                print("the README's sample outputs were not found")
                return 1
            checks += [("readme_sample_%d" % number, sample,
                        lambda name, sample, args, work: check_sample(*sample, args, args.programs))
                       for number, sample in enumerate(samples, 1)]
        failed = 0
        for name, source, run in checks:
            why = run(name, source, args, work)
            print("%s: %s" % (name, "ok" if why is None else why))
            failed += why is not None
        print("%d of %d programs failed" % (failed, len(checks)))
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
