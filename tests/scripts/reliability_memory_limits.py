#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Loads of a million contacts under a limit on the address space.

Each row runs one session, "L FILE, V out.xml, Q", under `prlimit --as`, with the file of 1M
contacts in list order (as the program saves it) or shuffled. A limit that
leaves room for the whole list must load it all, with "Contacts loaded
successfully."; one that does not must print the allocation messages only
and keep at least a fixed share of the file's contacts, whatever the file's
order. In every row the save succeeds, the program ends with status 0, and
the saved file, loaded again without a limit in a later session and saved
once more, gives back the same bytes: a list whose contacts stand in the
order a complete load gives (the sorted file's), less those it could not
keep.

The files are generated once with bench/generate.py into the build folder
and kept for the next run. In the sanitizer build the rows are skipped:
AddressSanitizer reserves terabytes of shadow memory and cannot run under a
limit on the address space.
"""

import argparse
import concurrent.futures
import hashlib
import pathlib
import shutil
import subprocess
import sys
import tempfile

COUNT = 1_000_000
SEED = 1
TIMEOUT = 120
SKIP_STATUS = 77
WORKERS = 3

PROMPT = b"What action would you like to perform?\n"
LOAD_PROMPT = b"Please enter a file name to load contacts from:"
LOADED = b"Contacts loaded successfully.\n"
SAVED = b"Contacts saved successfully.\n"
ALLOCATION_MESSAGES = (
    b"Error allocating memory\n",   # records, stack nodes, the list's index
    b"Error allocating memory.\n",  # attribute arrays
    b"Error Allocating memory\n",   # texts
)
CONTACT_START = b"\t<contact>\n"
LIST_END = b"</contacts>\n"

WHOLE = "whole"  # the list takes every contact of the file
PART = "part"    # memory runs out: the messages, and at least PART_SHARE kept
PART_SHARE = 0.4

# limit of the address space in bytes, the file, what the load keeps
ROWS = (
    (200_000_000, "sorted", PART),
    (200_000_000, "shuffled", PART),
    (1_000_000_000, "sorted", WHOLE),
    (1_000_000_000, "shuffled", WHOLE),
    # Just over 8 GiB: an arena of 8 GiB and the marks beside it would not fit.
    (8_620_000_000, "sorted", WHOLE),
    (8_620_000_000, "shuffled", WHOLE),
)


def sanitizer_build(build_dir):
    cache = build_dir / "CMakeCache.txt"
    if not cache.exists():
        return False
    for line in cache.read_text(errors="replace").splitlines():
        if line.startswith("CONTACTS_SANITIZE:"):
            return line.split("=", 1)[1].strip().upper() in ("ON", "1", "TRUE", "YES")
    return False


def prepare_files(source_dir, build_dir):
    """The sorted and shuffled files, generated unless the last run left them."""
    generator = source_dir / "bench" / "generate.py"
    digest = hashlib.sha256(generator.read_bytes()).hexdigest()[:16]
    folder = build_dir / "memory-limit-files" / f"{digest}-{COUNT}-{SEED}"
    files = {"sorted": folder / "s.xml", "shuffled": folder / "r.xml"}
    done = folder / "done"
    if not done.exists():
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        subprocess.run([sys.executable, str(generator), "--count", str(COUNT), "--seed",
                        str(SEED), "--sorted", str(files["sorted"]),
                        "--shuffled", str(files["shuffled"])], check=True)
        done.write_text("")
    return files


def contacts_of(data):
    """The contact elements of a file the program saved, in file order."""
    if data.endswith(LIST_END):
        data = data[: -len(LIST_END)]
    return data.split(CONTACT_START)[1:]


def subsequence_fault(kept, complete):
    position = 0
    for index, contact in enumerate(kept):
        while position < len(complete) and complete[position] != contact:
            position += 1
        if position == len(complete):
            return f"saved contact {index} is not in the complete load's order"
        position += 1
    return None


def run_session(program, folder, session, limit=None):
    command = [str(program)]
    if limit is not None:
        command = ["prlimit", f"--as={limit}", "--"] + command
    return subprocess.run(command, input=session, cwd=folder, capture_output=True,
                          timeout=TIMEOUT)


def load_output(stdout):
    """What the load printed: from its prompt to the next command prompt."""
    start = stdout.find(LOAD_PROMPT)
    if start < 0:
        return None
    start += len(LOAD_PROMPT)
    end = stdout.find(PROMPT, start)
    return stdout[start:end] if end >= 0 else None


def only_allocation_messages(text):
    for message in ALLOCATION_MESSAGES:
        text = text.replace(message, b"")
    return text == b""


def run_row(program, files, row):
    """The faults of one row, and what it kept."""
    limit, variant, keeps = row
    faults = []
    with tempfile.TemporaryDirectory(prefix="memory-limit-") as name:
        folder = pathlib.Path(name)
        (folder / "in.xml").symlink_to(files[variant])
        done = run_session(program, folder, b"l\nin.xml\nv\nout.xml\nq\n", limit)
        if done.returncode != 0:
            faults.append(f"status {done.returncode}")
        if done.stderr:
            faults.append("stderr: " + done.stderr.decode(errors="replace")[:500])
        loaded = load_output(done.stdout)
        if keeps == WHOLE and loaded != LOADED:
            faults.append(f"the load printed {loaded!r}, not {LOADED!r}")
        if keeps == PART and (not loaded or not only_allocation_messages(loaded)):
            faults.append(f"the load printed {loaded!r}, not the allocation messages")
        if SAVED not in done.stdout:
            faults.append("the save did not succeed")
        saved = folder / "out.xml"
        if not saved.exists():
            return faults + ["no file was saved"], 0
        later = run_session(program, folder, b"l\nout.xml\nv\nback.xml\nq\n")
        if load_output(later.stdout) != LOADED or later.returncode != 0:
            faults.append("the later load of the saved file failed")
        data = saved.read_bytes()
        back = folder / "back.xml"
        if not back.exists() or back.read_bytes() != data:
            faults.append("the later load does not give back the saved list")
    kept = contacts_of(data)
    complete = contacts_of(files["sorted"].read_bytes())
    least = len(complete) if keeps == WHOLE else int(len(complete) * PART_SHARE)
    if len(kept) < least:
        faults.append(f"{len(kept)} contacts kept, fewer than {least}")
    fault = subsequence_fault(kept, complete)
    if fault:
        faults.append(fault)
    return faults, len(kept)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, type=pathlib.Path)
    parser.add_argument("--build-dir", required=True, type=pathlib.Path)
    parser.add_argument("--source-dir", required=True, type=pathlib.Path)
    args = parser.parse_args()
    if sanitizer_build(args.build_dir):
        print("skipped: the sanitizer build cannot run under a limit on the address space "
              "(AddressSanitizer reserves terabytes of shadow memory)")
        sys.exit(SKIP_STATUS)
    if shutil.which("prlimit") is None:
        print("skipped: prlimit (util-linux) is missing")
        sys.exit(SKIP_STATUS)
    program = args.program.resolve()
    files = prepare_files(args.source_dir.resolve(), args.build_dir.resolve())
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        results = list(pool.map(lambda row: run_row(program, files, row), ROWS))
    failed = 0
    for (limit, variant, keeps), (faults, kept) in zip(ROWS, results):
        row = f"--as={limit} {variant}: {kept} of {COUNT} kept (expected {keeps})"
        if faults:
            failed += 1
            print(f"FAIL {row}: " + "; ".join(faults))
        else:
            print(f"ok   {row}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
