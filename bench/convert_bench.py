#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times contacts-convert on a generated contacts file of N contacts (1M by
default): contacts -> vCard, vCard -> contacts, contacts -> CSV and
CSV -> contacts, each beside loading the same contacts file in `contacts`,
with each process's wall time and peak memory (its maximum resident set).

The contacts file is the shuffled variant of bench/generate.py. Each step is
one whole process, run --repeat times; the best time and the highest peak are
printed. The vCard round trip is checked to give back the same bytes.

Usage: convert_bench.py --build-dir BUILD [--count N] [--seed S] [--repeat R]
                        [--work DIR]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run_measured(args, cwd, stdin_bytes=None):
    """Runs one process; its wall seconds and peak resident set in MiB."""
    stdin = subprocess.PIPE if stdin_bytes is not None else subprocess.DEVNULL
    started = time.monotonic()
    process = subprocess.Popen(args, cwd=cwd, stdin=stdin, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    if stdin_bytes is not None:
        process.stdin.write(stdin_bytes)
        process.stdin.close()
    errors = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("%s failed with status %d: %s" % (" ".join(args), process.returncode,
                                                    errors.decode(errors="replace")[-500:]))
    return seconds, usage.ru_maxrss / 1024.0


def size_mib(path):
    return os.path.getsize(path) / (1024.0 * 1024.0)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--count", type=int, default=1000000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--work", help="folder for the files (default: a temporary one)")
    args = parser.parse_args(argv)
    build = os.path.abspath(args.build_dir)
    convert = os.path.join(build, "contacts-convert")
    contacts = os.path.join(build, "contacts")
    work = args.work or tempfile.mkdtemp(prefix="convert_bench_")
    os.makedirs(work, exist_ok=True)

    subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "--count",
                    str(args.count), "--seed", str(args.seed), "--shuffled",
                    os.path.join(work, "list.xml")], check=True)
    steps = [
        ("load in contacts", [contacts], b"l\nlist.xml\nq\n", "list.xml", None),
        ("contacts -> vCard", [convert, "list.xml", "list.vcf"], None, "list.xml", "list.vcf"),
        ("vCard -> contacts", [convert, "list.vcf", "back.xml"], None, "list.vcf", "back.xml"),
        ("contacts -> CSV", [convert, "list.xml", "list.csv"], None, "list.xml", "list.csv"),
        ("CSV -> contacts", [convert, "list.csv", "csv.xml"], None, "list.csv", "csv.xml"),
    ]
    print("%d contacts (seed %d), best of %d run(s) each, in %s" % (args.count, args.seed,
                                                                  args.repeat, work))
    print("%-20s %9s %12s %10s %10s %10s" % ("step", "seconds", "contacts/s", "peak MiB",
                                             "in MiB", "out MiB"))
    for name, command, stdin_bytes, source, target in steps:
        best, peak = None, 0.0
        for _ in range(args.repeat):
            seconds, rss = run_measured(command, work, stdin_bytes)
            best = seconds if best is None else min(best, seconds)
            peak = max(peak, rss)
        out = "%10.1f" % size_mib(os.path.join(work, target)) if target else "%10s" % "-"
        print("%-20s %9.2f %12.0f %10.1f %10.1f %s" % (name, best, args.count / best, peak,
                                                       size_mib(os.path.join(work, source)), out))
    with open(os.path.join(work, "list.xml"), "rb") as a, open(os.path.join(work, "back.xml"),
                                                              "rb") as b:
        same = a.read() == b.read()
    print("contacts -> vCard -> contacts gives the same bytes: %s" % ("yes" if same else "NO"))
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
