#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails each allocation of a whole session in turn; the program must hold.

A scripted session (adds with attributes, a save, loads of the saved file and
of a small fixture, removals, searches, displays, ended by the end of input)
runs in contacts_alloc_driver once with no failure, then once for every
k = 1, 2, ... with its k-th allocation request failing, until a run meets no
failure. Every run must end with status 0 and nothing on stderr (so no
sanitizer report either), and its list must hold its invariants (checked by
the driver at the end of input). A run with a failure must print exactly one
of the fixed allocation messages, after the same output as the clean run, and
end with the list the session should then hold:
- the entry's record cannot be had: the entry asks nothing and its lines are
  read as commands, exactly as in the clean run of the session without that
  "a" line (output: the same, with the message and a new prompt added);
- the entry's working array cannot be had: the contact takes its three fields
  and no attribute question, and the attribute lines are read as commands,
  exactly as in the clean run where the answer "n" follows the three fields
  (output: the same, with the message instead of the question);
- a typed line's buffer cannot be had: the program ends there, with the list
  of the clean session before the command under way;
- otherwise the session goes on, and its final list is the clean one less the
  contacts whose add or load failed: an order-preserving subsequence of it.
"""

import argparse
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import tempfile

DRIVER = "contacts_alloc_driver"
TIMEOUT = 20

FAILURE_MESSAGES = (
    b"Error allocating memory\n",   # records, stack nodes, the list's index
    b"Error allocating memory.\n",  # attribute arrays
    b"Error Allocating memory\n",   # texts
)

FIXTURE = (
    "<contacts>\n"
    "\t<contact>\n\t\t<lastname>Green</lastname>\n\t\t<firstname>Gus</firstname>\n"
    "\t\t<phone>321</phone>\n\t\t<city>Oslo</city>\n\t</contact>\n"
    "\t<contact>\n\t\t<lastname>Smith</lastname>\n\t\t<firstname>Zed</firstname>\n"
    "\t\t<phone>9</phone>\n\t</contact>\n"
    "</contacts>\n"
)

COMMANDS = [
    "a\nSmith\nAnn\n5551234\ny\nemail\nann.x.org\ny\nroom\n12\nn\n",
    "a\nJones\nBob\n5550000\nn\n",
    "a\nSmith\nCy\n777\ny\nnote\nhi\nn\n",
    "a\nAdams\nDee\n42\ny\nalpha\none\ny\nbeta\ntwo\ny\ngamma\nthree\nn\n",
    "v\nsaved.xml\n",
    "l\nsaved.xml\n",
    "l\nfixture.xml\n",
    "r\nSmith\n",
    "s\nJones\n",
    "s\nNobody\n",
    "d\n",
    "a\nBrown\nEve\n1\ny\nk\nv\nn\n",
    "r\nJones\n",
    "d\n",
]
SESSION = "".join(COMMANDS).encode()
PROMPT = b"What action would you like to perform?\n"
ATTRIBUTE_QUESTION = b"Would you like to enter another attribute? (Y/N)"

ADAMS = ("Adams", "Dee", "42", (("alpha", "one"), ("beta", "two"), ("gamma", "three")))
SMITH_ANN = ("Smith", "Ann", "5551234", (("email", "ann.x.org"), ("room", "12")))
SMITH_CY = ("Smith", "Cy", "777", (("note", "hi"),))
# What the clean session holds at its end: the typed Smiths stand newest
# first; the contacts read back from the saved file keep the file's order and
# go, each last name as a group, before those of the same name in the list;
# and the first Smith (the fixture's Zed) and the first Jones were removed.
EXPECTED = [
    ADAMS, ADAMS,
    ("Brown", "Eve", "1", (("k", "v"),)),
    ("Green", "Gus", "321", (("city", "Oslo"),)),
    ("Jones", "Bob", "5550000", ()),
    SMITH_CY, SMITH_ANN, SMITH_CY, SMITH_ANN,
]


class Run:
    def __init__(self, k, status, stdout, stderr, requests, contacts):
        self.k = k
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.requests = requests
        self.contacts = contacts


def parse_dump(text):
    lines = text.splitlines()
    if not lines or not lines[0].startswith("requests "):
        raise ValueError("the dump lacks its requests line")
    requests = int(lines[0].split()[1])
    contacts = []
    for line in lines[1:]:
        fields = line.split("\t")
        if len(fields) < 3:
            raise ValueError(f"a dump line with fewer than three fields: {line!r}")
        attributes = tuple(tuple(entry.split("=", 1)) for entry in fields[3:])
        contacts.append((fields[0], fields[1], fields[2], attributes))
    return requests, contacts


def run_session(driver, k, session=SESSION):
    with tempfile.TemporaryDirectory(prefix="alloc-") as folder:
        work = pathlib.Path(folder)
        (work / "fixture.xml").write_text(FIXTURE)
        dump = work / "dump.txt"
        done = subprocess.run([str(driver), str(k), str(dump)], input=session, cwd=work,
                              capture_output=True, timeout=TIMEOUT)
        requests, contacts = (parse_dump(dump.read_text(errors="replace"))
                              if dump.exists() else (None, None))
        return Run(k, done.returncode, done.stdout, done.stderr, requests, contacts)


def subsequence_fault(contacts, clean):
    """Why `contacts` is not the clean list less some contacts, or None."""
    position = 0
    for contact in contacts:
        while position < len(clean) and contact != clean[position]:
            position += 1
        if position == len(clean):
            return f"{contact} is not in the clean list, or not in its order"
        position += 1
    return None


class References:
    """The clean runs that a run with a failure is measured against."""

    def __init__(self, driver):
        self.driver = driver
        self.runs = {}
        self.clean = self.run(COMMANDS)
        self.before = [self.run(COMMANDS[:count]).contacts for count in range(len(COMMANDS))]

    def run(self, commands):
        key = tuple(commands)
        if key not in self.runs:
            done = run_session(self.driver, 0, "".join(commands).encode())
            if done.status != 0 or done.stderr or done.contacts is None:
                sys.exit(f"a clean run failed: status {done.status}, stderr "
                         f"{done.stderr.decode(errors='replace')[:2000]}\ninput: {key}")
            self.runs[key] = done
        return self.runs[key]

    def without_add_line(self, index):
        commands = list(COMMANDS)
        commands[index] = commands[index][len("a\n"):]
        return self.run(commands)

    def answering_no(self, index):
        commands = list(COMMANDS)
        lines = commands[index].split("\n")
        commands[index] = "\n".join(lines[:4] + ["n"] + lines[4:])
        return self.run(commands)


def judge(run, refs):
    """The faults of one run, and the kind of failure it met (None: no failure)."""
    faults = []
    if run.status != 0:
        faults.append(f"exit status {run.status}")
    if run.stderr:
        faults.append("stderr: " + run.stderr.decode(errors="replace")[:2000])
    if run.contacts is None:
        return faults + ["no dump was written"], None
    clean = refs.clean
    if run.requests < run.k:
        if run.stdout != clean.stdout or run.contacts != clean.contacts:
            faults.append("a run without a failure differs from the clean run")
        return faults, None
    found = [(run.stdout.find(message), message) for message in FAILURE_MESSAGES]
    found = sorted((offset, message) for offset, message in found if offset >= 0)
    count = sum(run.stdout.count(message) for message in FAILURE_MESSAGES)
    if count != 1:
        return faults + [f"{count} allocation messages printed, not one"], None
    offset, message = found[0]
    if run.stdout[:offset] != clean.stdout[:offset]:
        faults.append("the output before the failure differs from the clean run's")
    command = run.stdout.count(PROMPT, 0, offset)
    entry_start = (run.stdout[offset - len(PROMPT):offset] == PROMPT
                   and COMMANDS[command - 1].startswith("a\n"))
    if entry_start and message == FAILURE_MESSAGES[0]:
        kind = "entry record"
        ref = refs.without_add_line(command - 1)
        expected_stdout = ref.stdout[:offset] + message + PROMPT + ref.stdout[offset:]
    elif entry_start and message == FAILURE_MESSAGES[1]:
        kind = "entry working array"
        ref = refs.answering_no(command - 1)
        question = ref.stdout.index(ATTRIBUTE_QUESTION, offset)
        expected_stdout = (ref.stdout[:offset] + message + ref.stdout[offset:question]
                           + ref.stdout[question + len(ATTRIBUTE_QUESTION):])
    elif run.stdout.endswith(message):
        # Nothing printed after the message: the program ended there.
        kind = "ended"
        if run.contacts != refs.before[command - 1]:
            faults.append(f"ended in command {command} with {run.contacts}, not the clean "
                          f"list before it")
        return faults, kind
    else:
        kind = "went on"
        fault = subsequence_fault(run.contacts, clean.contacts)
        return faults + ([fault] if fault else []), kind
    if run.stdout != expected_stdout:
        faults.append(f"the output differs from the clean run that reads the same ({kind})")
    if run.contacts != ref.contacts:
        faults.append(f"the list {run.contacts} differs from {ref.contacts} ({kind})")
    return faults, kind


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program")
    parser.add_argument("--build-dir", required=True, type=pathlib.Path)
    parser.add_argument("--source-dir")
    args = parser.parse_args()
    driver = args.build_dir / DRIVER
    if not driver.exists():
        sys.exit(f"{driver} is missing: build the tests first")

    refs = References(driver)
    clean = refs.clean
    if any(message in clean.stdout for message in FAILURE_MESSAGES):
        sys.exit("the clean run printed an allocation message")
    if clean.contacts != [tuple(c) for c in EXPECTED]:
        sys.exit("the clean run ends with\n  " + "\n  ".join(map(str, clean.contacts))
                 + "\ninstead of\n  " + "\n  ".join(map(str, EXPECTED)))

    total = clean.requests
    workers = max(2, min(4, os.cpu_count() or 2))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        runs = list(pool.map(lambda k: run_session(driver, k), range(1, total + 2)))

    failed = 0
    kinds = {}
    messages = dict.fromkeys(FAILURE_MESSAGES, 0)
    kept = []
    for run in runs:
        faults, kind = judge(run, refs)
        if run.k <= total and kind is None and not faults:
            faults.append(f"met no failure although the clean run made {total} requests")
        if run.k > total and kind is not None:
            faults.append("met a failure past the clean run's last request")
        if faults:
            failed += 1
            print(f"k={run.k}: " + "; ".join(faults))
            continue
        if kind is not None:
            kinds[kind] = kinds.get(kind, 0) + 1
            for message in FAILURE_MESSAGES:
                messages[message] += run.stdout.count(message)
            kept.append(len(run.contacts))
    print(f"{total} allocation requests in the session: {total} runs with one failing, "
          f"1 past the last; {failed} faulty")
    for message, count in messages.items():
        print(f"  {message!r}: {count} runs")
    for kind, count in sorted(kinds.items()):
        print(f"  {kind}: {count} runs")
    if kept:
        print(f"  contacts at the end: {min(kept)} to {max(kept)} (clean run: "
              f"{len(clean.contacts)})")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
