#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""contacts-convert holds nothing of the console and needs no readline.

On the unstripped build: no symbol that the console's objects (the console library and
the objects of `contacts` itself) define for the outside is defined in contacts-convert,
and contacts-convert's dynamic section names no readline library. The same checks turned
on `contacts` must find the console's symbols and readline there, or the check itself
has read nothing (a stripped program, say).

The objects come from the environment, set by the build: CONTACTS_CONSOLE_OBJECTS (the
console library and the program's own objects, separated by ':'), CONTACTS_CONVERT and
CONTACTS_PROGRAM (the two programs).
"""

import argparse
import os
import re
import subprocess
import sys

# nm's letters of a symbol that an object defines for the outside and that no other
# object may define again: code, data, read-only data, zeroed data.
STRONG = set("TDBRGS")
# Each program has its own.
PER_PROGRAM = {"main"}
READLINE = re.compile(r"lib(readline|history)\b")


def nm(path, outside_only):
    """{name: letter} of the symbols that `path` defines."""
    command = ["nm", "--defined-only", path]
    if outside_only:
        command.insert(1, "--extern-only")
    done = subprocess.run(command, capture_output=True, text=True, check=True)
    symbols = {}
    for line in done.stdout.splitlines():
        fields = line.split()
        if len(fields) == 3:
            symbols[fields[2]] = fields[1]
    return symbols


def needed(path):
    """The libraries that `path`'s dynamic section names."""
    done = subprocess.run(["readelf", "--dynamic", path], capture_output=True, text=True,
                          check=True)
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", done.stdout)


def demangled(names):
    done = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return done.stdout.splitlines() if done.returncode == 0 else list(names)


def console_symbols(objects):
    """The symbols that the console's objects define for the outside, but `main`."""
    symbols = set()
    for path in objects:
        symbols |= {name for name, letter in nm(path, True).items() if letter in STRONG}
    return symbols - PER_PROGRAM


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program")
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    parser.parse_args()
    try:
        objects = os.environ["CONTACTS_CONSOLE_OBJECTS"].split(":")
        converter = os.environ["CONTACTS_CONVERT"]
        program = os.environ["CONTACTS_PROGRAM"]
    except KeyError as missing:
        sys.exit(f"{missing} is not set: run this through ctest")
    console = console_symbols(objects)
    faults = []

    # The control: the console program holds them all and needs readline.
    program_symbols = nm(program, False)
    absent = sorted(console - program_symbols.keys())
    if not console or absent:
        faults.append(f"{program} lacks {len(absent)} of the console's {len(console)} "
                      f"symbols (stripped?): {', '.join(demangled(absent[:5]))}")
    if not any(READLINE.search(library) for library in needed(program)):
        faults.append(f"{program} names no readline library: the check sees nothing")

    shared = sorted(console & nm(converter, False).keys())
    for name in demangled(shared):
        faults.append(f"contacts-convert defines the console's {name}")
    for library in needed(converter):
        if READLINE.search(library):
            faults.append(f"contacts-convert needs {library}")

    for fault in faults:
        print(fault)
    print(f"{len(console)} console symbols, {len(shared)} of them in contacts-convert; "
          f"contacts-convert needs {', '.join(needed(converter)) or 'nothing'}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
