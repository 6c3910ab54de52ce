#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ends standard input at every byte of a few long sessions; the program must end cleanly.

Each session (adds with attributes, searches, removals, saves, loads, the quit
question, typing faults, loads of a broken file) is cut after every byte
offset, 0 to its whole length, and each cut runs the program in a fresh folder
holding a small contacts file and one that ends inside a contact. Every run must end within the time limit with status 0 and
nothing on stderr (so no sanitizer report and no leak), and print nothing
after the prompt whose read met the end of input: its output ends with a
prompt, or with the quit's last message. A cut at a line's end must print
exactly the start of the whole session's output (the same lines were read),
and a cut inside a line must print at least what the cut at that line's start
printed. No temporary file of a save may be left behind.

Each cut also runs in contacts_alloc_driver (no allocation failing), whose end
of input checks the list's invariants and dumps it: a cut inside a command
must leave the list as it was before the command, never with a half-entered
contact, except that a cut just before the command's last newline must leave
it as the whole command does (a last line without its newline still counts).
"""

import argparse
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import tempfile

TIMEOUT = 20

FIXTURE = (
    "<contacts>\n"
    "\t<contact>\n\t\t<lastname>Green</lastname>\n\t\t<firstname>Gus</firstname>\n"
    "\t\t<phone>321</phone>\n\t\t<city>Oslo</city>\n\t</contact>\n"
    "\t<contact>\n\t\t<lastname>Smith</lastname>\n\t\t<firstname>Zed</firstname>\n"
    "\t\t<phone>9</phone>\n\t</contact>\n"
    "</contacts>\n"
)
# A file that ends inside its second contact: the first one is kept.
BROKEN = FIXTURE[:FIXTURE.index("<firstname>Zed")]

# Each session is a list of commands with their answers. No name typed is the
# start of another, so that a name cut short finds nothing.
SESSIONS = {
    "everyday": [
        "a\nSmith\nAnn\n5551234\ny\nemail\nann.x.org\ny\nroom\n12\nn\n",
        "a\nJones\nBob\n5550000\nn\n",
        "s\nSmith\n", "r\nJones\n", "v\nout.xml\n", "l\nout.xml\n", "l\nfixture.xml\n", "d\n",
        "a\nAdams\nDee\n42\nY\nnote\nhi there\nN\n",
        "q\nn\nfinal.xml\n",
    ],
    "typing faults": [
        "  \t\nz\n", "?\n",
        "a\nO'Neil9\nO'Neil\nPat\nTooLongTooLongTooLongTooLong1\n12\ny\nno#te\nnote\nhi there\n\nn\n",
        "r\nNobody\n", "s\nGreen\n", "l\nfixture.xml\n", "s\nGreen\n", "d\n",
        "q\nx\nN\nmissing_folder/x.xml\n", "v\nmissing_folder/y.xml\n", "r\nSmith\n", "q\ny\n",
    ],
    "files": [
        "l\nbroken.xml\n", "l\nfixture.xml\n", "v\nfixture.xml\n", "l\nfixture.xml\n",
        "r\nSmith\n", "r\nGreen\n", "v\nfixture.xml\n", "l\nnothere.xml\n", "d\n",
        "l\nfixture.xml\n", "q\nN\nagain.xml\n",
    ],
    "many attributes": [
        "a\nLong\nList\n1234567890123456789\n"
        + "".join(f"y\nkey{chr(97 + i)}\nvalue {i}\n" for i in range(12)) + "n\n",
        "v\nlong.xml\n", "l\nlong.xml\n", "r\nLong\n", "d\n", "s\nLong\n", "q\nY\n",
    ],
}

PROMPTS = [
    b"What action would you like to perform?\n",
    b"Please enter the last name:\n",
    b"Please enter the first name:\n",
    b"Please enter the phone number (no dashes or spaces):\n",
    b"Would you like to enter another attribute? (Y/N)",
    b"Enter the attribute name:\n",
    b"Enter the attribute value:\n",
    b"Enter the last name of the Contact you wish to remove:",
    b"Enter the last name of the Contact you wish to find:",
    b"Enter the name a file to save to:",
    b"Please enter a file name to load contacts from:",
    b"You have unsaved changes to your contacts.  Quit without saving? (Y/N):",
    b"Invalid choice. Try again:",
    b"Too many characters entered.  Please re-enter: ",
    b"Invalid characters.  Please re-enter: ",
]
# The last output of a quit: after a good save, or straight away.
QUIT_ENDINGS = [b"Contacts saved. Exiting\n"]
TEMPORARY = re.compile(r"\.contacts-[A-Za-z0-9]{6}$")


DRIVER = "contacts_alloc_driver"
DRIVER_QUIT = 4  # the driver's status when the session quit before its end of input


def run_cut(program, data):
    with tempfile.TemporaryDirectory(prefix="eof-") as folder:
        work = pathlib.Path(folder)
        (work / "fixture.xml").write_text(FIXTURE)
        (work / "broken.xml").write_text(BROKEN)
        try:
            done = subprocess.run([program], input=data, cwd=work, capture_output=True,
                                  timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return None, b"", b"", []
        left = [name for name in os.listdir(work) if TEMPORARY.match(name)]
        return done.returncode, done.stdout, done.stderr, left


def list_at_end(driver, data):
    """The driver's dump of the list at the end of input, or why there is none."""
    with tempfile.TemporaryDirectory(prefix="eof-list-") as folder:
        work = pathlib.Path(folder)
        (work / "fixture.xml").write_text(FIXTURE)
        (work / "broken.xml").write_text(BROKEN)
        dump = work / "dump.txt"
        try:
            done = subprocess.run([str(driver), "0", str(dump)], input=data, cwd=work,
                                  capture_output=True, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return "the driver hung"
        if done.returncode == DRIVER_QUIT:
            return "quit"
        if done.returncode != 0 or done.stderr or not dump.exists():
            return (f"driver status {done.returncode}: "
                    f"{done.stderr.decode(errors='replace')[:1500]}")
        return dump.read_bytes().split(b"\n", 1)[1]  # the contacts, without "requests N"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--build-dir", required=True, type=pathlib.Path)
    parser.add_argument("--source-dir")
    args = parser.parse_args()
    driver = args.build_dir / DRIVER
    if not driver.exists():
        sys.exit(f"{driver} is missing: build the tests first")

    jobs = []
    bounds = {}  # (session, cut) -> (start, end) of the command the cut falls in
    for name, commands in SESSIONS.items():
        data = "".join(commands).encode()
        jobs += [(name, data, cut) for cut in range(len(data) + 1)]
        start = 0
        for command in commands:
            end = start + len(command.encode())
            for cut in range(start + 1, end):
                bounds[(name, cut)] = (start, end)
            start = end
    workers = max(2, min(8, os.cpu_count() or 2))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(lambda job: run_cut(args.program, job[1][:job[2]]), jobs))
        lists = list(pool.map(lambda job: list_at_end(driver, job[1][:job[2]]), jobs))
    outputs = {(name, cut): result[1] for (name, _, cut), result in zip(jobs, results)}
    dumps = {(name, cut): dump for (name, _, cut), dump in zip(jobs, lists)}

    faults = []
    for (name, data, cut), (status, stdout, stderr, left) in zip(jobs, results):
        where = f"{name!r} cut at {cut} of {len(data)} ({data[max(0, cut - 12):cut]!r}|)"
        if status is None:
            faults.append(f"{where}: still running after {TIMEOUT} s")
            continue
        if status != 0:
            faults.append(f"{where}: exit status {status}")
        if stderr:
            faults.append(f"{where}: stderr: {stderr.decode(errors='replace')[:1500]}")
        if left:
            faults.append(f"{where}: temporary files left: {left}")
        whole = outputs[(name, len(data))]
        if not any(stdout.endswith(ending) for ending in PROMPTS + QUIT_ENDINGS):
            faults.append(f"{where}: output goes on after the last prompt: {stdout[-80:]!r}")
        line_start = data.rfind(b"\n", 0, cut) + 1
        if cut == line_start and not whole.startswith(stdout):
            faults.append(f"{where}: the output is not the start of the whole session's")
        if cut != line_start and not stdout.startswith(outputs[(name, line_start)]):
            faults.append(f"{where}: the output does not start with that of the cut at the "
                          f"line's start")
        dump = dumps[(name, cut)]
        if isinstance(dump, str):
            if dump != "quit":
                faults.append(f"{where}: {dump}")
            continue
        if (name, cut) in bounds:
            start, end = bounds[(name, cut)]
            # Only the command's last newline missing: the last line still counts.
            expected = dumps[(name, end if cut == end - 1 else start)]
            if dump != expected:
                faults.append(f"{where}: the list is\n{dump.decode(errors='replace')}instead of"
                              f"\n{expected.decode(errors='replace')}")
    for fault in faults[:40]:
        print(fault)
    sizes = {name: len("".join(commands).encode()) for name, commands in SESSIONS.items()}
    sessions = ", ".join(f"{name!r} {size} bytes" for name, size in sizes.items())
    print(f"{len(jobs)} cuts over {len(SESSIONS)} sessions ({sessions}); {len(faults)} faults")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
