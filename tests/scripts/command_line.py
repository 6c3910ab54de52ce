#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line, as a table: each case gives the arguments, what is typed, and the
expected standard output, standard error and exit status.

The help text is taken from `--help` itself and must hold the usage lines, each option,
where the manual is and the converter's name; every other case is compared byte for byte
against it. The version comes from the project's CMakeLists.txt, where it is set once.
Help and version written to a full device end with status 1 and a message.
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "support"))
import dialogue  # noqa: E402

TIMEOUT = 20  # seconds for one run
MENU = dialogue.MENU.decode()
COMMAND = "What action would you like to perform?\n"
LOADED = "Contacts loaded successfully.\n"
OPEN_ERROR = "Error in opening/reading file\n"
FIXTURE = ("<contacts>\n\t<contact>\n\t\t<lastname>Adams</lastname>\n"
           "\t\t<firstname>Dee</firstname>\n\t\t<phone>42</phone>\n\t</contact>\n</contacts>\n")
ADAMS_SHOWN = "\nLast Name: Adams\nFirst Name: Dee\nPhone Number: 42\n\n"
# Files in the working folder of every case.
FILES = {"friends.xml": FIXTURE, "-": FIXTURE, "-dash.xml": FIXTURE}
HELP = object()  # stands for the text --help prints
VERSION = object()  # stands for "contacts VERSION\n"

# (arguments, typed input, standard output, standard error, status). After a load from
# the command line Q asks nothing: the load left the unsaved-changes flag clear.
CASES = [
    (["--help"], "", HELP, "", 0),
    (["-h"], "", HELP, "", 0),
    (["--version"], "", VERSION, "", 0),
    (["friends.xml", "--help"], "", HELP, "", 0),
    ([], "q\n", MENU + COMMAND, "", 0),
    (["friends.xml"], "d\nq\n", MENU + LOADED + COMMAND + ADAMS_SHOWN + COMMAND, "", 0),
    (["missing.xml"], "d\nq\n", MENU + OPEN_ERROR + COMMAND + "The list is empty\n" + COMMAND,
     "", 0),
    (["-"], "d\nq\n", MENU + LOADED + COMMAND + ADAMS_SHOWN + COMMAND, "", 0),
    (["--", "-dash.xml"], "d\nq\n", MENU + LOADED + COMMAND + ADAMS_SHOWN + COMMAND, "", 0),
    (["--", "--help"], "q\n", MENU + OPEN_ERROR + COMMAND, "", 0),
    (["-x"], "", "", ("contacts: unknown option '-x'\n", HELP), 2),
    (["--bogus", "--help"], "", "", ("contacts: unknown option '--bogus'\n", HELP), 2),
    (["-dash.xml"], "", "", ("contacts: unknown option '-dash.xml'\n", HELP), 2),
    (["friends.xml", "other.xml"], "", "",
     ("contacts: unexpected argument 'other.xml'\n", HELP), 2),
    (["--", "friends.xml", "-x"], "", "", ("contacts: unexpected argument '-x'\n", HELP), 2),
]


def run(program, arguments, typed):
    with tempfile.TemporaryDirectory(prefix="command-line-") as folder:
        for name, text in FILES.items():
            pathlib.Path(folder, name).write_text(text)
        done = subprocess.run([program] + arguments, input=typed.encode(), cwd=folder,
                              capture_output=True, timeout=TIMEOUT,
                              env={"PATH": os.environ.get("PATH", ""), "LC_ALL": "C",
                                   **{k: v for k, v in os.environ.items()
                                      if k in ("ASAN_OPTIONS", "UBSAN_OPTIONS")}})
        return done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace"), \
            done.returncode


def expand(expected, help_text, version):
    if expected is HELP:
        return help_text
    if expected is VERSION:
        return version
    if isinstance(expected, tuple):
        return "".join(expand(part, help_text, version) for part in expected)
    return expected


def project_version(source_dir):
    text = (pathlib.Path(source_dir) / "CMakeLists.txt").read_text()
    found = re.search(r"project\(contacts\s+VERSION\s+([0-9.]+)", text)
    if not found:
        sys.exit("no project(contacts VERSION ...) in CMakeLists.txt")
    return f"contacts {found.group(1)}\n"


def check_help(help_text):
    """The parts the help text must hold; empty when it holds them all."""
    wanted = ["Usage: contacts [FILE]\n", "-h, --help", "--version", "--  ", "man contacts",
              "contacts-convert(1)"]
    return [part for part in wanted if part not in help_text]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    help_text, _, _ = run(program, ["--help"], "")
    missing = check_help(help_text)
    if missing:
        sys.exit(f"the help text lacks {missing}:\n{help_text}")
    version = project_version(args.source_dir)
    failed = 0
    for arguments, typed, out, err, status in CASES:
        expected = (expand(out, help_text, version), expand(err, help_text, version), status)
        actual = run(program, arguments, typed)
        if actual == expected:
            print(f"contacts {' '.join(arguments)}: passed")
            continue
        failed += 1
        print(f"contacts {' '.join(arguments)}: FAILED\n  stdout {actual[0]!r}\n"
              f"  instead of {expected[0]!r}\n  stderr {actual[1]!r}\n"
              f"  instead of {expected[1]!r}\n  status {actual[2]} instead of {expected[2]}")
    # Help and version that cannot be written are a failure, not a silent success.
    for option in ("--help", "--version"):
        with open("/dev/full", "wb") as full:
            done = subprocess.run([program, option], stdout=full, stderr=subprocess.PIPE,
                                  timeout=TIMEOUT)
        if done.returncode == 1 and done.stderr == b"contacts: cannot write to standard output\n":
            print(f"contacts {option} >/dev/full: passed")
            continue
        failed += 1
        print(f"contacts {option} >/dev/full: FAILED: status {done.returncode}, "
              f"stderr {done.stderr!r}")
    print(f"{len(CASES) + 2 - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
