#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A refused line's message shows before the rest of the line is typed.

Through a pipe standard output is fully buffered, so a message stays unseen
unless the program flushes before it reads again. Each row starts the program
on pipes, types the keystrokes up to a prompt, then a 30-character line
without its newline, and must then read the row's message on standard output
before it sends anything more. Then the rest of the line and the end of the
session go in, and the program must end with status 0.
"""

import argparse
import os
import select
import subprocess
import sys
import tempfile
import time

TOO_LONG = b"Too many characters entered.  Please re-enter: "
INVALID = b"Invalid characters.  Please re-enter: "
ADD = b"A\nSmith\nJohn\n555\nN\n"
WAIT_SECONDS = 10

# name, keystrokes before the line, the 30 characters, what must show, the rest
ROWS = [
    ("last name too long", b"A\n", b"a" * 30, TOO_LONG, b"\nSmith\nJohn\n555\nN\nQ\nY\n"),
    # Only the first 25 characters are taken; the other 5 are the next
    # attempt, which waits for its newline.
    ("last name with '!' early", b"A\n", b"ab!" + b"c" * 27, INVALID,
     b"\nJohn\n555\nN\nQ\nY\n"),
    ("phone too long", b"A\nSmith\nJohn\n", b"5" * 30, TOO_LONG, b"\n555\nN\nQ\nY\n"),
    ("save's file name too long", ADD + b"V\n", b"f" * 30, TOO_LONG, b"\nout.xml\nQ\n"),
    ("load's file name too long", b"L\n", b"f" * 30, TOO_LONG, b"\nnone.xml\nQ\n"),
]


def read_until(stream, wanted, seconds):
    """Reads from `stream` until the bytes read end with `wanted`; gives them,
    or None when `seconds` pass first or the stream ends."""
    seen = b""
    deadline = time.monotonic() + seconds
    while not seen.endswith(wanted):
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        ready, _, _ = select.select([stream], [], [], left)
        if not ready:
            return None
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            return None
        seen += chunk
    return seen


def run_row(program, row):
    name, before, line, message, rest = row
    with tempfile.TemporaryDirectory(prefix="contacts-flush-") as folder:
        process = subprocess.Popen(
            [program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=folder,
            env={"PATH": os.environ.get("PATH", ""), "HOME": folder, "LC_ALL": "C"})
        try:
            process.stdin.write(before + line)
            process.stdin.flush()
            seen = read_until(process.stdout, message, WAIT_SECONDS)
            if seen is None:
                return f"{name}: {message!r} not shown before the line's newline"
            process.stdin.write(rest)
            process.stdin.close()
            process.stdout.read()
            status = process.wait(timeout=WAIT_SECONDS)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    if status != 0:
        return f"{name}: status {status}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    faults = [fault for fault in (run_row(program, row) for row in ROWS) if fault]
    for fault in faults:
        print("FAIL", fault)
    print(f"{len(ROWS) - len(faults)} of {len(ROWS)} rows showed the message before the newline")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
