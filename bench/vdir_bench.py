#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times contacts-convert's vdir format on a folder, no server: a push of a
generated contacts file (bench/generate.py, 10,000 contacts by default) into
a new folder, the same push again (every card matched, nothing written), a
pull of the folder into a contacts file, and a push after one contact has
changed (one card added, one pruned). Each step is one whole process, run
--repeat times (each on a fresh copy where it writes); the best time is printed.

Usage: vdir_bench.py --build-dir BUILD [--count N] [--seed S] [--repeat R] [--work DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(args, cwd):
    started = time.monotonic()
    done = subprocess.run(args, cwd=cwd, capture_output=True)
    seconds = time.monotonic() - started
    if done.returncode not in (0, 1):
        sys.exit(f"{' '.join(args)}: status {done.returncode}: {done.stderr.decode()}")
    return seconds, done.stderr.decode().strip().splitlines()[-1]


def best(repeat, prepare, args, cwd):
    results = []
    for _ in range(repeat):
        prepare()
        results.append(timed(args, cwd))
    return min(results)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--work")
    args = parser.parse_args()
    convert = os.path.join(os.path.abspath(args.build_dir), "contacts-convert")
    work = args.work or tempfile.mkdtemp(prefix="vdir-bench-")
    subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "--count",
                    str(args.count), "--seed", str(args.seed), "--shuffled", "list.xml",
                    "--sorted", "sorted.xml"], cwd=work, check=True)
    book = os.path.join(work, "book")
    kept = os.path.join(work, "kept")

    def fresh():
        shutil.rmtree(book, ignore_errors=True)

    def restore():
        shutil.rmtree(book, ignore_errors=True)
        shutil.copytree(kept, book)

    def nothing():
        pass

    rows = [("push into a new folder", best(args.repeat, fresh, [convert, "list.xml", "book/"],
                                            work))]
    shutil.rmtree(kept, ignore_errors=True)
    shutil.copytree(book, kept)
    rows.append(("the same push again", best(args.repeat, nothing,
                                             [convert, "list.xml", "book/"], work)))
    rows.append(("pull, recorded", best(args.repeat, nothing,
                                        [convert, "--record", "book/.contacts-sync", "book",
                                         "back.xml"], work)))
    shutil.rmtree(kept)
    shutil.copytree(book, kept)
    with open(os.path.join(work, "list.xml")) as f:
        text = f.read()
    at = text.index("<phone>") + len("<phone>")
    with open(os.path.join(work, "edited.xml"), "w") as f:
        f.write(text[:at] + "9" + text[at:])
    rows.append(("push of one changed contact, --prune",
                 best(args.repeat, restore, [convert, "--prune", "edited.xml", "book/"], work)))
    print(f"{args.count} contacts, best of {args.repeat}\n")
    print("| step | seconds | contacts/s | last line |\n|---|---:|---:|---|")
    for name, (seconds, line) in rows:
        print(f"| {name} | {seconds:.2f} | {args.count / seconds:,.0f} | {line} |")
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
