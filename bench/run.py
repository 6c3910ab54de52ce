#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the contacts benchmark and prints one table and the figures held to.

For each size (10k, 100k, 500k and 1M contacts by default) it generates two
contacts files with generate.py, one as the program saves it (sorted) and one
shuffled, into a scratch folder under /tmp, and measures on each:

  load      the whole process: start, load the file, quit (which releases the
            whole list), the commands typed on a prepared standard input and
            the output sent to /dev/null;
  xmllint   `xmllint --stream --noout` on the same file: a reference for
            reading the same bytes;
  save      load, save to a new file, quit, less the load run. The new file
            goes to /dev/shm when there is one, where its fsync costs nothing:
            the fsync of a file of the same size on the scratch folder's disk
            is timed and printed on its own line;
  display   load, display the list to /dev/null, quit, less the load run;
  peak      the peak resident memory of the load run, and per contact beyond
            that of a process that quits at once;
  search and remove
            one whole Contacts call each, from contacts_bench (Google
            Benchmark) on the list loaded from the same file: the last name
            typed on a prepared standard input, the answer sent to /dev/null.
  whole-list commands
            on each 1M file, `contacts_bench --whole-list`: one process
            loads the file, displays the list to /dev/null, saves it to a new
            file (in /dev/shm when there is one) and releases it as the quit
            does, each command timed on its own inside the process.

The table's whole-process figures are the best of --repeat runs (5 by
default; three times as many below 500k contacts), made in rounds over all
the files. The figures held to come from runs made side by side, since the
machine may be busy with other work: the load+quit of each 1M file against
xmllint in --pairs alternating pairs (A B A B ..., the median of the pairs'
ratios); the growth 1M/500k as the median over the rounds of each round's
own ratio; display over load and save over load as the median over --pairs
whole-list processes (the two orders alternately) of each process's display
or save over its load and release. Timed inside one process, a display or
save is not the small difference of two whole-process runs of a second or
so, which a busy machine makes wander by more than it.

Last comes one table of every figure against the byte-scan floor
(byte_scan_floor, built with the bench: the file read() in 1 MiB blocks and
its '<' counted with memchr), each divided by the floor of the same file
timed beside it in the same run, with xmllint's figure beside: load+quit,
growth, peak memory, the display's and the save's time in process, and the
converter on the 1M saved list (contacts-convert timed as convert_bench.py
runs it, each run over the floor of the list's contacts file).

It builds nothing: give it the build folder of the project (Release or
RelWithDebInfo), where `contacts`, `contacts-convert`, `contacts_bench` and
`byte_scan_floor` are.

Usage: run.py --build-dir BUILD [--sizes 10000,100000,500000,1000000]
              [--work-dir /tmp/contacts-bench] [--repeat 5] [--pairs 7] [--seed 1]
"""

import argparse
import filecmp
import hashlib
import json
import os
import platform
import shutil
import subprocess
import sys
import time

GNU_TIME = "/usr/bin/time"
HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "generate.py")

VARIANTS = (("sorted", "s"), ("shuffled", "r"))  # name, file name prefix

# The figures the program is held to, at 1M contacts.
XMLLINT_LIMIT = {"sorted": 0.5, "shuffled": 0.8}  # load+quit over xmllint --stream, median of pairs
GROWTH_LIMIT = 2.1      # load 1M over load 500k, both orders
PEAK_LIMIT = 1.6        # peak memory of the load over the file's size, both orders
AFTER_LOAD_LIMIT = 0.3  # display, and save without its fsync, over the load and its release
CALL_LIMIT_US = 1000.0  # a search or a removal at 1M must stay well under this

# The figures against the byte-scan floor (byte_scan_floor: the file read in
# 1 MiB blocks, its '<' counted with memchr), each over the floor of the
# same file timed beside it: (sorted, shuffled) at 1M contacts.
FLOOR_TARGETS = {
    "load+quit / floor": (5.0, 6.0),
    "load+quit / xmllint --stream --noout": (0.30, 0.35),
    "growth 1M / 500k": (2.05, 2.05),
    "peak memory / file size": (1.15, 1.15),
    "display's extra time / floor": (1.0, 1.5),
    "save's extra time (tmpfs, fsync apart) / floor": (1.5, 2.0),
}
# The converter on the 1M saved list, each run over the floor of that list's
# contacts file: name, source, target (in the save's folder).
CONVERSIONS = (
    ("contacts -> vCard", "SORTED", "cblist.vcf", 7.0),
    ("vCard -> contacts", "cblist.vcf", "cbvcard.xml", 10.0),
    ("contacts -> CSV", "SORTED", "cblist.csv", 6.0),
    ("CSV -> contacts", "cblist.csv", "cbcsv.xml", 6.0),
)

# A save is written to a memory file system when there is one, where its
# fsync costs nothing: the disk's share is timed apart (see time_fsync).
MEMORY_FOLDER = "/dev/shm"


def note(text):
    print(text, file=sys.stderr, flush=True)


# --- files -------------------------------------------------------------------------------


def generator_digest():
    with open(GENERATOR, "rb") as source:
        return hashlib.sha256(source.read()).hexdigest()


def file_name(prefix, count):
    # The program takes a load file name of at most 28 characters, without
    # '-' or '_': the files are named short and opened from the scratch folder.
    return "%s%d.xml" % (prefix, count)


def prepare_files(work_dir, sizes, seed):
    """Generates the files that are missing or were made by another generator or seed."""
    os.makedirs(work_dir, exist_ok=True)
    manifest_path = os.path.join(work_dir, "manifest.json")
    try:
        with open(manifest_path) as manifest_file:
            manifest = json.load(manifest_file)
    except (OSError, ValueError):
        manifest = {}
    digest = generator_digest()
    if manifest.get("generator") != digest or manifest.get("seed") != seed:
        manifest = {"generator": digest, "seed": seed, "files": {}}
    for count in sizes:
        names = [file_name(prefix, count) for _, prefix in VARIANTS]
        paths = [os.path.join(work_dir, name) for name in names]
        if all(
            os.path.exists(path) and manifest["files"].get(name) == os.path.getsize(path)
            for name, path in zip(names, paths)
        ):
            continue
        note("generating %d contacts ..." % count)
        subprocess.run(
            [sys.executable, GENERATOR, "--count", str(count), "--seed", str(seed),
             "--sorted", paths[0], "--shuffled", paths[1]],
            check=True,
        )
        for name, path in zip(names, paths):
            manifest["files"][name] = os.path.getsize(path)
        with open(manifest_path, "w") as manifest_file:
            json.dump(manifest, manifest_file, indent=1)


# --- whole-process runs ------------------------------------------------------------------


def run_once(argv, cwd, stdin_path=None, capture=False):
    """Runs one process; (seconds, stdout bytes or None)."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        result = subprocess.run(
            argv, cwd=cwd, stdin=stdin,
            stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
        )
        seconds = time.perf_counter() - start
    finally:
        if stdin_path:
            stdin.close()
    if result.returncode != 0:
        raise RuntimeError("%s exited with status %d" % (argv[0], result.returncode))
    return seconds, result.stdout


def peak_rss(argv, cwd, stdin_path):
    """The peak resident memory of one run, in bytes, as GNU time reports it.

    The process is started by /usr/bin/time rather than from here: Linux keeps
    a process's peak across exec, so a child forked from this interpreter
    would report at least the interpreter's own memory.
    """
    report = os.path.join(cwd, "rss.out")
    run_once([GNU_TIME, "-f", "%M", "-o", report] + argv, cwd, stdin_path)
    with open(report) as kilobytes:
        value = int(kilobytes.read().split()[-1]) * 1024
    os.remove(report)
    return value


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    if len(ordered) % 2:
        return ordered[middle]
    return (ordered[middle - 1] + ordered[middle]) / 2


def time_fsync(path, work_dir):
    """Seconds to write a copy of `path` into work_dir and fsync it: the
    disk's part of a save, which the save figures leave out."""
    copy = os.path.join(work_dir, "fsync.xml")
    with open(path, "rb") as source:
        data = source.read()
    with open(copy, "wb") as out:
        out.write(data)
        out.flush()
        start = time.perf_counter()
        os.fsync(out.fileno())
        seconds = time.perf_counter() - start
    os.remove(copy)
    return seconds


def script(work_dir, name, text):
    path = os.path.join(work_dir, name)
    with open(path, "w") as out:
        out.write(text)
    return path


class ProcessFigures:
    """The whole-process runs of one file: checked once, then timed in rounds."""

    def __init__(self, program, work_dir, count, prefix):
        self.program = program
        self.work_dir = work_dir
        self.count = count
        self.prefix = prefix
        self.name = file_name(prefix, count)
        tag = "%s%d" % (prefix, count)
        # The save's target name is at most 29 characters.
        folder = MEMORY_FOLDER if os.path.isdir(MEMORY_FOLDER) else work_dir
        self.saved = os.path.join(folder, "cbsaved%d.xml" % os.getpid())
        if len(self.saved) > 29:
            self.saved = os.path.join(work_dir, "saved.xml")
        self.load_in = script(work_dir, tag + "load.in", "L\n%s\nQ\n" % self.name)
        self.save_in = script(work_dir, tag + "save.in", "L\n%s\nV\n%s\nQ\n" % (self.name, self.saved))
        self.display_in = script(work_dir, tag + "display.in", "L\n%s\nD\nQ\n" % self.name)
        self.best = {}
        self.rounds = []  # per round: the seconds of each kind of run
        self.calls = {}   # the in-process figures, microseconds per call

    def check(self, sorted_name):
        """The file loads whole, and what the program saves from it is the
        file it would have written: for the shuffled file, byte for byte the
        sorted one. This also brings the file into the page cache."""
        _, output = run_once([self.program], self.work_dir, self.save_in, capture=True)
        if (b"Contacts loaded successfully.\n" not in output
                or b"Contacts saved successfully.\n" not in output):
            raise RuntimeError("%s did not load and save cleanly" % self.name)
        saved = self.saved
        if self.prefix != "s" and not filecmp.cmp(
                saved, os.path.join(self.work_dir, sorted_name), shallow=False):
            raise RuntimeError("saving %s did not give %s" % (self.name, sorted_name))
        if os.path.getsize(saved) != os.path.getsize(os.path.join(self.work_dir, self.name)):
            raise RuntimeError("saving %s changed its size" % self.name)
        os.remove(saved)

    def keep(self, key, seconds):
        self.best[key] = min(seconds, self.best.get(key, seconds))

    def round(self):
        """One run of each kind; every time is kept, and the best of each kind."""
        times = {
            "load": run_once([self.program], self.work_dir, self.load_in)[0],
            "load+save": run_once([self.program], self.work_dir, self.save_in)[0],
        }
        os.remove(self.saved)
        times["load+display"] = run_once([self.program], self.work_dir, self.display_in)[0]
        times["xmllint"] = run_once(["xmllint", "--stream", "--noout", self.name],
                                    self.work_dir)[0]
        for key, seconds in times.items():
            self.keep(key, seconds)
        self.rounds.append(times)

    def whole_list(self, bench):
        """One contacts_bench --whole-list process on the file: the seconds
        of its load, display, save and release."""
        argv = [bench, "--contacts-file=" + self.name, "--whole-list", "--save-to=" + self.saved]
        result = subprocess.run(argv, cwd=self.work_dir, stdout=subprocess.PIPE, check=True)
        words = result.stdout.decode().split()
        figures = dict(zip(words[0::2], (float(word) for word in words[1::2])))
        if int(figures.get("contacts", 0)) != self.count:
            raise RuntimeError("%s: the whole-list run held %s contacts"
                               % (self.name, figures.get("contacts")))
        return figures

    def pairs(self, count):
        """`count` pairs of a load+quit run and an xmllint run, alternately
        (A B A B ...): the load over xmllint of each pair."""
        ratios = []
        for _ in range(count):
            load = run_once([self.program], self.work_dir, self.load_in)[0]
            xmllint = run_once(["xmllint", "--stream", "--noout", self.name], self.work_dir)[0]
            ratios.append(load / xmllint)
        return ratios

    def figures(self, baseline_rss):
        rss = peak_rss([self.program], self.work_dir, self.load_in)
        load = self.best["load"]
        return {
            "load": load,
            "save": self.best["load+save"] - load,
            "display": self.best["load+display"] - load,
            "xmllint": self.best["xmllint"],
            "rss": rss,
            "per_contact": (rss - baseline_rss) / self.count,
        }


# --- in-process runs ---------------------------------------------------------------------

UNIT_TO_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def measure_calls(bench, path, count, min_time):
    argv = [bench, "--contacts-file=" + path, "--benchmark_format=json",
            "--benchmark_min_time=%g" % min_time, "--benchmark_repetitions=3",
            "--benchmark_report_aggregates_only=true"]
    result = subprocess.run(argv, stdout=subprocess.PIPE, check=True)
    report = json.loads(result.stdout)
    figures = {}
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            raise RuntimeError("%s: %s" % (entry["name"], entry.get("error_message")))
        if entry.get("aggregate_name") != "median":
            continue
        if int(entry.get("contacts", 0)) != count:
            raise RuntimeError("%s: the list held %s contacts, not %d"
                               % (entry["name"], entry.get("contacts"), count))
        figures[entry["run_name"]] = entry["real_time"] * UNIT_TO_US[entry["time_unit"]]
    return figures


# --- the table ---------------------------------------------------------------------------


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo") as meminfo:
            for line in meminfo:
                if line.startswith("MemTotal:"):
                    memory = "%.1f GiB" % (int(line.split()[1]) / 2**20)
                    break
    except OSError:
        pass
    return "%d cores (nproc), %s, %s memory, %s" % (
        os.cpu_count() or 0, model, memory, platform.platform())


def short_count(count):
    if count % 1000000 == 0:
        return "%dM" % (count // 1000000)
    if count % 1000 == 0:
        return "%dk" % (count // 1000)
    return str(count)


COLUMNS = (
    # header, key, format
    ("contacts", "count", lambda v: short_count(v)),
    ("file", "variant", str),
    ("MB", "mb", lambda v: "%.0f" % v),
    ("load+quit s", "load", lambda v: "%.3f" % v),
    ("xmllint s", "xmllint", lambda v: "%.3f" % v),
    ("load/xmllint", "vs_xmllint", lambda v: "%.2f" % v),
    ("save s", "save", lambda v: "%.3f" % v),
    ("display s", "display", lambda v: "%.3f" % v),
    ("peak RSS MB", "rss", lambda v: "%.0f" % (v / 2**20)),
    ("B/contact", "per_contact", lambda v: "%.0f" % v),
    ("search µs", "search/found", lambda v: "%.2f" % v),
    ("search miss µs", "search/missing", lambda v: "%.2f" % v),
    ("remove µs", "remove", lambda v: "%.2f" % v),
)

RATIO_KEYS = ("mb", "load", "xmllint", "save", "display", "rss", "per_contact",
              "search/found", "search/missing", "remove")


def print_table(rows, ratios):
    lines = [[header for header, _, _ in COLUMNS]]
    for row in rows:
        lines.append([fmt(row[key]) for _, key, fmt in COLUMNS])
    for variant, ratio in ratios:
        cells = []
        for header, key, _ in COLUMNS:
            if key == "count":
                cells.append("1M/500k")
            elif key == "variant":
                cells.append(variant)
            elif key in ratio:
                cells.append("%.2f" % ratio[key])
            else:
                cells.append("")
        lines.append(cells)
    widths = [max(len(line[i]) for line in lines) for i in range(len(COLUMNS))]

    def render(cells):
        return "| " + " | ".join(c.rjust(w) for c, w in zip(cells, widths)) + " |"

    print(render(lines[0]))
    print("|" + "|".join("-" * (w + 1) + ":" for w in widths) + "|")
    for line in lines[1:]:
        print(render(line))


def report_targets(by_process, pairs, work_dir, bench):
    """Measures and prints the figures the program is held to at 1M contacts,
    each with whether it was met."""
    failed = 0

    def bar(ok, text):
        nonlocal failed
        failed += 0 if ok else 1
        print("%s  %s" % ("met   " if ok else "MISSED", text))

    big = {variant: by_process[(1000000, variant)] for variant, _ in VARIANTS}
    ratios = {variant: [] for variant in big}
    for number in range(pairs):
        note("pairs against xmllint, %d of %d ..." % (number + 1, pairs))
        for variant, process in big.items():
            ratios[variant] += process.pairs(1)
    for variant, _ in VARIANTS:
        print("load+quit / xmllint --stream --noout, 1M %s, %d pairs A B A B: %s"
              % (variant, pairs, " ".join("%.3f" % r for r in ratios[variant])))
        bar(median(ratios[variant]) <= XMLLINT_LIMIT[variant],
            "load+quit over xmllint, 1M %s: median %.3f <= %.1f"
            % (variant, median(ratios[variant]), XMLLINT_LIMIT[variant]))
    for variant, _ in VARIANTS:
        large, small = big[variant], by_process[(500000, variant)]
        growth = [a["load"] / b["load"] for a, b in zip(large.rounds, small.rounds)]
        bar(median(growth) <= GROWTH_LIMIT,
            "load 1M/500k, %s: median of %d rounds %.3f <= %.1f (rounds: %s)"
            % (variant, len(growth), median(growth), GROWTH_LIMIT,
               " ".join("%.2f" % g for g in growth)))
    for variant, _ in VARIANTS:
        process = big[variant]
        size = os.path.getsize(os.path.join(process.work_dir, process.name))
        rss = peak_rss([process.program], process.work_dir, process.load_in)
        bar(rss / size <= PEAK_LIMIT,
            "peak memory of the load over the file's size, 1M %s: %.1f MB / %.1f MB = %.3f <= %.1f"
            % (variant, rss / 1e6, size / 1e6, rss / size, PEAK_LIMIT))
    runs = {variant: [] for variant in big}
    for number in range(pairs):
        note("whole-list commands in process, %d of %d ..." % (number + 1, pairs))
        for variant, process in big.items():
            runs[variant].append(process.whole_list(bench))
    for variant, _ in VARIANTS:
        for key in ("display", "save"):
            shares = [run[key] / (run["load"] + run["release"]) for run in runs[variant]]
            print("%s / (load + release), 1M %s, in process, %d runs: %s"
                  % (key, variant, pairs, " ".join("%.3f" % r for r in shares)))
            bar(median(shares) <= AFTER_LOAD_LIMIT,
                "%s over load, 1M %s: median %.3f <= %.1f (medians: %s %.3f s, load %.3f s, "
                "release %.3f s)"
                % (key, variant, median(shares), AFTER_LOAD_LIMIT, key,
                   median([run[key] for run in runs[variant]]),
                   median([run["load"] for run in runs[variant]]),
                   median([run["release"] for run in runs[variant]])))
    sorted_file = os.path.join(work_dir, file_name("s", 1000000))
    print("        fsync of a 1M saved file (%.0f MB) in %s, not counted in the save: %.3f s"
          % (os.path.getsize(sorted_file) / 1e6, work_dir, time_fsync(sorted_file, work_dir)))
    for variant, _ in VARIANTS:
        row = big[variant]
        for key, label in (("search/found", "search"), ("remove", "remove")):
            value = row.calls[key]
            bar(value < CALL_LIMIT_US / 10,
                "%s at 1M, %s: %.2f µs, well under 1 ms" % (label, variant, value))
    print()
    print("%s" % ("all figures met" if failed == 0 else "%d figure(s) missed" % failed))


def report_floor_table(by_process, pairs, work_dir, bench, build_dir):
    """Measures every figure against the byte-scan floor of the same file, in
    runs made side by side with it, and prints them as one table with the
    targets and the peer's figure beside."""
    floor = os.path.join(build_dir, "byte_scan_floor")
    convert = os.path.join(build_dir, "contacts-convert")
    big = {variant: by_process[(1000000, variant)] for variant, _ in VARIANTS}
    over_floor = {variant: [] for variant in big}
    over_xmllint = {variant: [] for variant in big}
    floors = {variant: [] for variant in big}
    whole = {variant: [] for variant in big}
    for number in range(pairs):
        note("runs beside the byte-scan floor, %d of %d ..." % (number + 1, pairs))
        for variant, process in big.items():
            scan = run_once([floor, process.name], process.work_dir)[0]
            load = run_once([process.program], process.work_dir, process.load_in)[0]
            xmllint = run_once(["xmllint", "--stream", "--noout", process.name],
                               process.work_dir)[0]
            floors[variant].append(scan)
            over_floor[variant].append(load / scan)
            over_xmllint[variant].append(load / xmllint)
            figures = process.whole_list(bench)
            figures["floor"] = run_once([floor, process.name], process.work_dir)[0]
            whole[variant].append(figures)
    values = {}
    for variant, process in big.items():
        small = by_process[(500000, variant)]
        size = os.path.getsize(os.path.join(process.work_dir, process.name))
        rss = peak_rss([process.program], process.work_dir, process.load_in)
        values[variant] = {
            "load+quit / floor": median(over_floor[variant]),
            "load+quit / xmllint --stream --noout": median(over_xmllint[variant]),
            "growth 1M / 500k": median([a["load"] / b["load"]
                                        for a, b in zip(process.rounds, small.rounds)]),
            "peak memory / file size": rss / size,
            "display's extra time / floor": median([run["display"] / run["floor"]
                                                    for run in whole[variant]]),
            "save's extra time (tmpfs, fsync apart) / floor": median(
                [run["save"] / run["floor"] for run in whole[variant]]),
        }
    sorted_process = big["sorted"]
    folder = os.path.dirname(sorted_process.saved)
    converted = []
    if os.access(convert, os.X_OK):
        for name, source, target, limit in CONVERSIONS:
            source = sorted_process.name if source == "SORTED" else os.path.join(folder, source)
            target = os.path.join(folder, target)
            shares = []
            for number in range(pairs):
                note("%s beside the floor, %d of %d ..." % (name, number + 1, pairs))
                scan = run_once([floor, sorted_process.name], work_dir)[0]
                if os.path.exists(target):
                    os.remove(target)
                shares.append(run_once([convert, source, target], work_dir)[0] / scan)
            converted.append((name, median(shares), limit))
        for _, _, target, _ in CONVERSIONS:
            path = os.path.join(folder, target)
            if os.path.exists(path):
                os.remove(path)

    missed = 0
    print("Against the byte-scan floor (byte_scan_floor: read() in 1 MiB blocks, memchr for '<'),")
    print("1M contacts, medians of %d runs each made beside the floor of the same file;" % pairs)
    print("floor medians: sorted %.3f s, shuffled %.3f s"
          % (median(floors["sorted"]), median(floors["shuffled"])))
    print()
    print("| figure | sorted | shuffled | target | |")
    print("|---|---:|---:|---|---|")
    for key, (sorted_limit, shuffled_limit) in FLOOR_TARGETS.items():
        ok = (values["sorted"][key] <= sorted_limit and values["shuffled"][key] <= shuffled_limit)
        missed += 0 if ok else 1
        print("| %s | %.2f | %.2f | <= %g / <= %g | %s |"
              % (key, values["sorted"][key], values["shuffled"][key], sorted_limit,
                 shuffled_limit, "met" if ok else "MISSED"))
    for name, share, limit in converted:
        ok = share <= limit
        missed += 0 if ok else 1
        print("| converter %s / floor of the contacts file | %.2f | | <= %g | %s |"
              % (name, share, limit, "met" if ok else "MISSED"))
    print()
    print("%s" % ("every figure against the floor met" if missed == 0
                  else "%d figure(s) against the floor missed" % missed))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", required=True, help="build folder holding contacts and contacts_bench")
    parser.add_argument("--sizes", default="10000,100000,500000,1000000",
                        help="comma-separated contact counts (default %(default)s)")
    parser.add_argument("--work-dir", default="/tmp/contacts-bench",
                        help="scratch folder for the generated files (default %(default)s); "
                             "files made by the same generator and seed are reused")
    parser.add_argument("--repeat", type=int, default=5,
                        help="runs per whole-process figure, best taken (default %(default)s; "
                             "three times as many below 500k contacts)")
    parser.add_argument("--pairs", type=int, default=7,
                        help="alternating pairs of load+quit and xmllint runs on each 1M file, "
                             "and whole-list runs of each (default %(default)s)")
    parser.add_argument("--seed", type=int, default=1, help="generator seed (default 1)")
    parser.add_argument("--min-time", type=float, default=0.5,
                        help="Google Benchmark minimum time per repetition, seconds")
    parser.add_argument("--remove-files", action="store_true",
                        help="delete the scratch folder at the end")
    args = parser.parse_args(argv)

    program = os.path.join(os.path.abspath(args.build_dir), "contacts")
    bench = os.path.join(os.path.abspath(args.build_dir), "contacts_bench")
    for path in (program, bench, os.path.join(os.path.abspath(args.build_dir), "byte_scan_floor")):
        if not os.access(path, os.X_OK):
            parser.error("%s not found: build the project first" % path)
    if not os.access(GNU_TIME, os.X_OK):
        parser.error("%s not found (Debian package time)" % GNU_TIME)
    if shutil.which("xmllint") is None:
        parser.error("xmllint not found (Debian package libxml2-utils)")
    sizes = sorted(int(size) for size in args.sizes.split(","))
    work_dir = os.path.abspath(args.work_dir)

    prepare_files(work_dir, sizes, args.seed)
    quit_in = script(work_dir, "quit.in", "Q\n")
    baseline_rss = peak_rss([program], work_dir, quit_in)

    # The timed runs go in rounds over all files, so that a file's figures and
    # the ratios between sizes come from runs made under the same conditions.
    files = []
    for count in sizes:
        for variant, prefix in VARIANTS:
            note("checking %s %s ..." % (short_count(count), variant))
            process = ProcessFigures(program, work_dir, count, prefix)
            process.check(file_name("s", count))
            files.append((variant, process))
    for number in range(3 * args.repeat):
        note("timing, round %d of %d ..." % (number + 1, 3 * args.repeat))
        for _, process in files:
            # Small files take milliseconds: they get three times the runs.
            if number < args.repeat or process.count < 500000:
                process.round()

    by_process = {(process.count, variant): process for variant, process in files}
    rows = []
    for variant, process in files:
        note("benchmarking search and remove, %s %s ..." % (short_count(process.count), variant))
        path = os.path.join(work_dir, process.name)
        row = {"count": process.count, "variant": variant, "mb": os.path.getsize(path) / 1e6}
        row.update(process.figures(baseline_rss))
        row["vs_xmllint"] = row["load"] / row["xmllint"]
        process.calls = measure_calls(bench, path, process.count, args.min_time)
        row.update(process.calls)
        rows.append(row)

    by_key = {(row["count"], row["variant"]): row for row in rows}
    ratios = []
    if 500000 in sizes and 1000000 in sizes:
        for variant, _ in VARIANTS:
            small, large = by_key[(500000, variant)], by_key[(1000000, variant)]
            ratios.append((variant, {key: large[key] / small[key] for key in RATIO_KEYS}))

    print("Machine: %s" % machine())
    print("Whole-process figures: best of %d (%d below 500k); search/remove: median of 3 Google Benchmark "
          "repetitions, one whole Contacts call each." % (args.repeat, 3 * args.repeat))
    print("Peak RSS of a process that quits at once: %.1f MB (subtracted in B/contact)."
          % (baseline_rss / 2**20))
    print()
    print_table(rows, ratios)

    if ratios:
        print()
        report_targets(by_process, args.pairs, work_dir, bench)
        print()
        report_floor_table(by_process, args.pairs, work_dir, bench,
                           os.path.abspath(args.build_dir))

    if args.remove_files:
        shutil.rmtree(work_dir)
    else:
        note("generated files kept in %s (--remove-files deletes them)" % work_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
