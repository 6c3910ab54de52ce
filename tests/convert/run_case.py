#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs one contacts-convert case: a folder with

  args     the command-line arguments, one per line (needed)
  stdin    bytes fed as standard input (default: none)
  stdout   the exact bytes expected on standard output (default: none)
  stderr   the exact bytes expected on standard error (default: none)
  status   the expected exit status (default 0)
  files/   a tree copied into a fresh working folder before the run
  after/   the exact tree expected there afterwards (default: files/ unchanged)

and reports every way the run differs. Exit status 0 pass, 1 fail.

Usage: run_case.py PROGRAM CASE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 60


def read(path, default=b""):
    if not os.path.exists(path):
        return default
    with open(path, "rb") as data:
        return data.read()


def tree(root):
    found = {}
    if not os.path.isdir(root):
        return found
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = read(path)
    return found


def first_difference(expected, actual):
    for i, (a, b) in enumerate(zip(expected, actual)):
        if a != b:
            break
    else:
        i = min(len(expected), len(actual))
    line = expected[:i].count(b"\n") + 1
    return "byte %d (line %d): expected %r, got %r" % (i, line, expected[i:i + 60], actual[i:i + 60])


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    program, case = os.path.abspath(argv[0]), os.path.abspath(argv[1])
    with open(os.path.join(case, "args"), "rb") as data:
        args = [os.fsdecode(line) for line in data.read().split(b"\n")[:-1]]
    status = int(read(os.path.join(case, "status"), b"0").strip())
    faults = []
    with tempfile.TemporaryDirectory() as work:
        files = os.path.join(case, "files")
        if os.path.isdir(files):
            shutil.copytree(files, work, dirs_exist_ok=True)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C", "HOME": work}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        result = subprocess.run([program] + args, cwd=work, input=read(os.path.join(case, "stdin")),
                                capture_output=True, env=env, timeout=TIMEOUT)
        for stream, actual in (("stdout", result.stdout), ("stderr", result.stderr)):
            expected = read(os.path.join(case, stream))
            if actual != expected:
                faults.append("%s differs at %s" % (stream, first_difference(expected, actual)))
        if result.returncode != status:
            faults.append("status: expected %d, got %d" % (status, result.returncode))
        after = os.path.join(case, "after")
        expected_tree = tree(after if os.path.isdir(after) else files)
        actual_tree = tree(work)
        for name in sorted(set(expected_tree) | set(actual_tree)):
            if name not in actual_tree:
                faults.append("file %s: missing" % name)
            elif name not in expected_tree:
                faults.append("file %s: not expected" % name)
            elif expected_tree[name] != actual_tree[name]:
                faults.append("file %s differs at %s" % (
                    name, first_difference(expected_tree[name], actual_tree[name])))
    for fault in faults:
        print("FAIL %s: %s" % (os.path.basename(case), fault))
    if faults and result.stderr:
        print("stderr was:\n" + result.stderr.decode("utf-8", "replace"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
