#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A closed window (SIGHUP), SIGTERM and a broken standard output save what is unsaved.

Each row runs the program through pipes, types a session, waits until the program
sleeps in its read of standard input (or has printed what the row waits for) and then
sends the signal or closes the program's output. Every row checks the message on
standard error, the files in the working folder and in HOME, the status (the signal
itself: the parent must see it), and that a rescued file loads back through L, in a
new process, to the list the first one showed with D just before the signal.

- SIGTERM and SIGHUP with unsaved changes: unsaved-YYMMDD-HHMMSS.xml in the folder.
- The same with nothing unsaved (after a load, after a save): no file, nothing said.
- Mid-entry after an add: the half-entered contact is not in the file.
- The name taken for every second the run can meet: -2 before .xml, the others kept.
- The working folder removed under the program: the file goes to HOME.
- The folder removed and no HOME: "could not be written", the status still the signal's.
- Standard output closed by its reader, then a command that writes: SIGPIPE, with and
  without unsaved changes.
"""

import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "support"))
import dialogue  # noqa: E402
from script_arguments import program_path  # noqa: E402

TIMEOUT = 20.0
POLL = 0.02
SYSCALL_READ = 0
RESCUED = re.compile(rb"contacts: unsaved contacts written to (\S+)\n")
NOT_RESCUED = b"contacts: unsaved contacts could not be written\n"
STAMPED = re.compile(r"unsaved-\d{6}-\d{6}(-\d+)?\.xml")
ADD_SMITH = b"a\nSmith\nAnn\n5551234\ny\nemail\nann.x.org\nn\n"
ADD_JONES = b"a\nJones\nBob\n555\nn\n"
FIXTURE = (b"<contacts>\n\t<contact>\n\t\t<lastname>Green</lastname>\n"
           b"\t\t<firstname>Gus</firstname>\n\t\t<phone>321</phone>\n\t</contact>\n</contacts>\n")
LISTED_END = b"\n\n" + dialogue.COMMAND_PROMPT  # a listing's empty line, then the prompt
EMPTY_LIST = b"The list is empty\n" + dialogue.COMMAND_PROMPT


class Failure(Exception):
    pass


def blocked_in_read(pid):
    try:
        first = (pathlib.Path("/proc") / str(pid) / "syscall").read_text().split()[0]
    except (OSError, IndexError):
        return False
    return first.isdigit() and int(first) == SYSCALL_READ


class Run:
    """The program with both of its standard streams pipes, in `folder`."""

    def __init__(self, program, folder, home):
        env = {k: v for k, v in os.environ.items()
               if k in ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
        env["LC_ALL"] = "C"
        if home is not None:
            env["HOME"] = str(home)
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        cwd=folder, env=env)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.out = b""

    def type(self, keys):
        self.process.stdin.write(keys)
        self.process.stdin.flush()

    def read_until(self, *endings, since=0):
        """Reads the program's output until what came after `since` ends with one of
        `endings`."""
        deadline = time.monotonic() + TIMEOUT
        while not self.out[since:].endswith(endings):
            chunk = self.process.stdout.read()
            if chunk:
                self.out += chunk
            elif time.monotonic() > deadline:
                raise Failure(f"waited for {endings!r}; the output ends {self.out[-200:]!r}")
            else:
                time.sleep(POLL)

    def wait_reading(self):
        """Waits until the program sleeps in a read of standard input."""
        deadline = time.monotonic() + TIMEOUT
        while not blocked_in_read(self.process.pid):
            if time.monotonic() > deadline:
                raise Failure("the program did not wait for input")
            time.sleep(POLL)

    def drain(self):
        """Reads what the program has written so far."""
        chunk = self.process.stdout.read()
        while chunk:
            self.out += chunk
            chunk = self.process.stdout.read()

    def listing(self):
        """Types D once the program waits for a command, and gives the listing it
        prints: only output after the D counts, so that the menu's end, which looks
        like a listing's, cannot be taken for it."""
        self.wait_reading()
        self.drain()
        since = len(self.out)
        self.type(b"d\n")
        self.read_until(LISTED_END, EMPTY_LIST, since=since)
        end = len(self.out) - len(dialogue.COMMAND_PROMPT)
        return self.out[self.out.rfind(dialogue.COMMAND_PROMPT, 0, end)
                        + len(dialogue.COMMAND_PROMPT):end]

    def end(self):
        """Waits for the end; the status and standard error."""
        try:
            _, err = self.process.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise Failure("the program still ran") from None
        return self.process.returncode, err


def stamps_around():
    """The names the rescue could take in the next few seconds."""
    now = time.time()
    return [time.strftime("unsaved-%y%m%d-%H%M%S.xml", time.localtime(now + k))
            for k in range(-1, 30)]


def load_back(program, folder, name, expected):
    """A new process loads `name` and lists exactly `expected`."""
    done = subprocess.run([program], input=b"l\n" + name.encode() + b"\nd\nq\n",
                          capture_output=True, cwd=folder, timeout=TIMEOUT,
                          env={"PATH": os.environ.get("PATH", ""), "LC_ALL": "C"})
    loaded = dialogue.COMMAND_PROMPT + b"Please enter a file name to load contacts from:" \
        b"Contacts loaded successfully.\n" + dialogue.COMMAND_PROMPT
    at = done.stdout.find(loaded)
    if at < 0:
        raise Failure(f"the rescued file does not load: {done.stdout[-300:]!r}")
    shown = done.stdout[at + len(loaded):]
    if not shown.startswith(expected):
        raise Failure(f"the rescued file lists\n{shown!r}\ninstead of\n{expected!r}")


# Each row: name, what is typed before, what the row waits for, the way the program is
# ended, whether something is unsaved, and the setting (see run_row).
ROWS = [
    ("SIGTERM, unsaved", ADD_SMITH + ADD_JONES, signal.SIGTERM, True, "plain"),
    ("SIGHUP, unsaved", ADD_SMITH + ADD_JONES, signal.SIGHUP, True, "plain"),
    ("SIGTERM, after a load only", b"l\nfixture.xml\n", signal.SIGTERM, False, "plain"),
    ("SIGHUP, after a save", ADD_SMITH + b"v\nsaved.xml\n", signal.SIGHUP, False, "plain"),
    ("SIGTERM mid-entry after an add", ADD_SMITH, signal.SIGTERM, True, "mid-entry"),
    ("SIGHUP, the name taken", ADD_SMITH, signal.SIGHUP, True, "taken"),
    ("SIGTERM, the folder gone", ADD_SMITH, signal.SIGTERM, True, "folder gone"),
    ("SIGTERM, the folder gone and no HOME", ADD_SMITH, signal.SIGTERM, True, "nowhere"),
    ("broken output, unsaved", ADD_SMITH, signal.SIGPIPE, True, "plain"),
    ("broken output, nothing unsaved", b"", signal.SIGPIPE, False, "plain"),
]


def run_row(program, work, typed, ending, unsaved, setting):
    folder = work / "folder"
    home = work / "home"
    folder.mkdir()
    home.mkdir()
    (folder / "fixture.xml").write_bytes(FIXTURE)
    before = {}
    if setting == "taken":
        for name in stamps_around():
            (folder / name).write_bytes(b"taken\n")
        before = {name: b"taken\n" for name in os.listdir(folder) if STAMPED.fullmatch(name)}
    run = Run(program, folder, None if setting == "nowhere" else home)
    run.type(typed)
    listed = run.listing()
    if setting == "mid-entry":
        run.type(b"a\nBrown\nCy\n")
        run.read_until(b"Please enter the phone number (no dashes or spaces):\n")
    if setting in ("folder gone", "nowhere"):
        shutil.rmtree(folder)
    run.wait_reading()
    if ending == signal.SIGPIPE:
        run.process.stdout.close()
        run.type(b"d\n")  # its listing meets the closed pipe
    else:
        run.process.send_signal(ending)
    status, err = run.end()
    if status != -ending:
        raise Failure(f"status {status} instead of the signal {ending.name}; stderr {err!r}")
    written = RESCUED.fullmatch(err)
    if not unsaved or setting == "nowhere":
        expected_err = NOT_RESCUED if setting == "nowhere" else b""
        if err != expected_err:
            raise Failure(f"stderr {err!r} instead of {expected_err!r}")
        rescued = [p for p in [folder, home] if p.exists() for p in p.iterdir()
                   if STAMPED.fullmatch(p.name) and p.name not in before]
        if rescued:
            raise Failure(f"files written: {rescued}")
        return
    if written is None:
        raise Failure(f"stderr {err!r} names no rescued file")
    path = written.group(1).decode()
    target = home if setting == "folder gone" else folder
    expected_path = (str(home / pathlib.Path(path).name) if target == home
                     else pathlib.Path(path).name)
    if path != expected_path:
        raise Failure(f"written to {path}, not {expected_path}")
    name = pathlib.Path(path).name
    if setting == "taken" and not re.fullmatch(r"unsaved-\d{6}-\d{6}-2\.xml", name):
        raise Failure(f"{name} instead of a name with -2 for a taken name")
    if setting != "taken" and not re.fullmatch(r"unsaved-\d{6}-\d{6}\.xml", name):
        raise Failure(f"{name} is no rescue name")
    if len(name) != (27 if setting == "taken" else 25):
        raise Failure(f"{name} has {len(name)} bytes")
    for taken, content in before.items():
        if (folder / taken).read_bytes() != content:
            raise Failure(f"{taken} was written over")
    files = sorted(os.listdir(target))
    expected_files = sorted(({"fixture.xml"} if target == folder else set())
                            | set(before) | {name}
                            | ({"saved.xml"} if b"v\n" in typed else set()))
    if files != expected_files:
        raise Failure(f"files {files} instead of {expected_files}")
    load_back(program, target, name, listed)


def main():
    program = program_path()
    failed = 0
    for name, typed, ending, unsaved, setting in ROWS:
        with tempfile.TemporaryDirectory(prefix="rescue-") as work:
            try:
                run_row(program, pathlib.Path(work), typed, ending, unsaved, setting)
                print(f"{name}: passed")
            except Failure as fault:
                failed += 1
                print(f"{name}: FAILED: {fault}")
    print(f"{len(ROWS) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
