#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The progress line: with standard error on a terminal, a conversion that
runs longer than a second shows one line of contacts read, redrawn in place,
and erases it before the summary; with standard error not a terminal, no
such line. The input comes through a pipe, fed slowly, so that the
conversion lasts over a second however fast the machine is.

Usage: progress.py --convert PATH
"""

import argparse
import os
import pty
import subprocess
import sys
import tempfile
import threading
import time

CARD = b"BEGIN:VCARD\r\nVERSION:4.0\r\nN:Lee;Ann;;;\r\nTEL;PREF=1:555\r\nEND:VCARD\r\n"
CHUNKS = 30
CARDS_PER_CHUNK = 2000
PAUSE = 0.08  # seconds between chunks: 30 of them make the run last over two seconds


def feed(pipe):
    for _ in range(CHUNKS):
        pipe.write(CARD * CARDS_PER_CHUNK)
        pipe.flush()
        time.sleep(PAUSE)
    pipe.close()


def convert(program, work, terminal):
    args = [program, "--from", "vcard", "--to", "contacts", "-", os.path.join(work, "out.xml")]
    if not terminal:
        process = subprocess.Popen(args, stdin=subprocess.PIPE, stderr=subprocess.PIPE)
        feeder = threading.Thread(target=feed, args=(process.stdin,))
        feeder.start()
        errors = process.stderr.read()
        feeder.join()
        return process.wait(), errors
    leader, follower = pty.openpty()
    process = subprocess.Popen(args, stdin=subprocess.PIPE, stderr=follower)
    os.close(follower)
    feeder = threading.Thread(target=feed, args=(process.stdin,))
    feeder.start()
    errors = b""
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:
            break
        if not chunk:
            break
        errors += chunk
    feeder.join()
    os.close(leader)
    return process.wait(), errors


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--convert", required=True)
    program = os.path.abspath(parser.parse_args(argv).convert)
    total = CHUNKS * CARDS_PER_CHUNK
    summary = b"converted %d contacts; 0 fields left out, 0 cut" % total
    failures = []
    with tempfile.TemporaryDirectory() as work:
        status, errors = convert(program, work, terminal=True)
        lines = errors.replace(b"\r\n", b"\n")
        if status != 0:
            failures.append("on a terminal: status %d" % status)
        if b" contacts read\x1b[K" not in lines or not lines.startswith(b"\r"):
            failures.append("on a terminal: no progress line in %r" % lines[:200])
        if not lines.endswith(b"\r\x1b[K" + summary + b"\n"):
            failures.append("on a terminal: the line is not erased before the summary: %r"
                            % lines[-200:])
        status, errors = convert(program, work, terminal=False)
        if status != 0 or errors != summary + b"\n":
            failures.append("not a terminal: status %d, stderr %r" % (status, errors[:200]))
    for failure in failures:
        print("FAIL", failure)
    print("progress: %d contacts through a pipe, on a terminal and not" % total)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
