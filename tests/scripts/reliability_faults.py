#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Faults around a save, as a table: the file size limit, a second window on the
same file, and the syncs that make "saved" mean on disk.

Each row of ROWS is one session (or two, the windows A and B, typed into step by
step through pipes) in a fresh folder. A step types into one window and waits
until that window's output ends with the text given; a change step changes the
file from outside, as another program would. Every row then checks:
- each window's output at each step (the messages) and its exit status;
- the names in the folder: no temporary file `.contacts-*` is left;
- the list that a later load of the file gives back (its last names in order).
Rows under a size limit run the program through `prlimit --fsize=N` (bytes); rows
that watch or fail the syncs run it under `strace`. As root (CI), every program
runs as the user nobody with `setpriv`, in a folder that user owns. A row whose
tool is missing is skipped with the reason.
"""

import argparse
import dataclasses
import os
import pathlib
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import typing

TIMEOUT = 20       # seconds a window may take to print what a step waits for
SETTLED = 2.0      # seconds a window sits at some other prompt before that counts as its answer
NOBODY = 65534     # the unprivileged user and group of a root run

PROMPT = b"What action would you like to perform?\n"
SAVE_PROMPT = b"Enter the name a file to save to:"
LOAD_PROMPT = b"Please enter a file name to load contacts from:"
QUIT_QUESTION = b"You have unsaved changes to your contacts.  Quit without saving? (Y/N):"
CHANGED = b"The file has changed since it was loaded or saved.  Overwrite it? (Y/N):"
INVALID = b"Invalid choice. Try again:"
SAVED = b"Contacts saved successfully.\n"
SAVED_EXITING = b"Contacts saved. Exiting\n"
NOT_SAVED = b"Contacts not saved.\n"
WRITE_ERROR = b"Error writing file.\n"
LOADED = b"Contacts loaded successfully.\n"
END_OF_FILE = b"Parsing Error. Unexpected end of file.\n"
# The prompts a window may wait at; sitting at another one than awaited is its answer.
RESTING = (PROMPT, SAVE_PROMPT, LOAD_PROMPT, QUIT_QUESTION, CHANGED, INVALID)


def contact(last):
    return (f"\t<contact>\n\t\t<lastname>{last}</lastname>\n\t\t<firstname>F</firstname>\n"
            f"\t\t<phone>1</phone>\n\t</contact>\n").encode()


OLD = b"<contacts>\n" + contact("Old") + b"</contacts>\n"            # 110 bytes
SAME_SIZE = b"<contacts>\n" + contact("New") + b"</contacts>\n"      # as long as OLD
CUT = b"<contacts>\n" + contact("Old")                               # a load ends at its end
INPUT = b"<contacts>\n" + contact("Input") + contact("Other") + b"</contacts>\n"


def add(last):
    """Typing an add of a contact with one attribute: some 180 bytes in the file."""
    return f"a\n{last}\nFirst\n5550000\ny\nnote\nwritten by {last.lower()}\nn\n"


def load(name="c.xml"):
    return f"l\n{name}\n"


# ---- The table -----------------------------------------------------------------------

@dataclasses.dataclass
class Row:
    name: str
    files: dict                  # name: bytes, or ("link", target), in the folder first
    steps: list                  # (window, typed or None to end its input, awaited ending)
                                 # or ("change", what) or ("run", window)
    later: typing.Optional[list]  # last names a later load of `kept` gives back
    windows: dict = dataclasses.field(default_factory=lambda: {"A": ()})  # window: arguments
    fsize: typing.Optional[int] = None   # the size limit of every window, in bytes
    strace: typing.Optional[str] = None  # "trace" the syncs, or "fail" the folder's sync
    status: dict = dataclasses.field(default_factory=dict)  # window: status, when not 0
    kept: str = "c.xml"          # the file loaded afterwards, or that a converter writes
    ends: dict = dataclasses.field(default_factory=dict)  # window: how its whole output ends
    convert: bool = False        # the windows are contacts-convert runs


def size_limit_rows():
    rows = []
    for limit in (0, 100):
        rows.append(Row(
            f"size limit {limit} at V: an error, the flag kept", {"c.xml": OLD},
            [("A", add("Ann") + "v\nc.xml\n", SAVE_PROMPT + WRITE_ERROR + PROMPT),
             ("A", "q\n", QUIT_QUESTION), ("A", "y\n", None)],
            ["Old"], fsize=limit))
        rows.append(Row(
            f"size limit {limit} at Q, N: an error, back at the prompt", {"c.xml": OLD},
            [("A", add("Ann") + "q\nn\nc.xml\n",
              QUIT_QUESTION + SAVE_PROMPT + WRITE_ERROR + PROMPT),
             ("A", "q\n", QUIT_QUESTION), ("A", "y\n", None)],
            ["Old"], fsize=limit))
        rows.append(Row(
            f"size limit {limit}, the converter: status 2, its output untouched",
            {"in.xml": INPUT, "c.xml": OLD}, [("run", "A")], ["Old"],
            windows={"A": ("in.xml", "c.xml")}, fsize=limit, status={"A": 2}, convert=True))
    return rows


def second_window_rows():
    both_loaded = [("A", load() + add("Ann"), PROMPT), ("B", load() + add("Bob"), PROMPT)]
    quit_a = [("A", "q\n", None)]
    quit_b = [("B", "q\n", None)]
    return [
        Row("A saves, then B is asked and answers Y", {"c.xml": OLD},
            both_loaded + [("A", "v\nc.xml\n", SAVED + PROMPT),
                           ("B", "v\nc.xml\n", SAVE_PROMPT + CHANGED),
                           ("B", "y\n", SAVED + PROMPT)] + quit_a + quit_b,
            ["Bob", "Old"], windows={"A": (), "B": ()}),
        Row("A saves, then B is asked and answers N", {"c.xml": OLD},
            both_loaded + [("A", "v\nc.xml\n", SAVED + PROMPT),
                           ("B", "v\nc.xml\n", SAVE_PROMPT + CHANGED),
                           ("B", "no\n", NOT_SAVED + PROMPT),
                           ("B", "q\n", QUIT_QUESTION), ("B", "y\n", None)] + quit_a,
            ["Ann", "Old"], windows={"A": (), "B": ()}),
        Row("B saves, then A is asked at Q, N and answers Y", {"c.xml": OLD},
            both_loaded + [("B", "v\nc.xml\n", SAVED + PROMPT),
                           ("A", "q\nn\nc.xml\n", QUIT_QUESTION + SAVE_PROMPT + CHANGED),
                           ("A", "y\n", SAVED + SAVED_EXITING)] + quit_b,
            ["Ann", "Old"], windows={"A": (), "B": ()}),
        Row("B saves, then A is asked at Q, N and answers N: back at the prompt",
            {"c.xml": OLD},
            both_loaded + [("B", "v\nc.xml\n", SAVED + PROMPT),
                           ("A", "q\nn\nc.xml\n", QUIT_QUESTION + SAVE_PROMPT + CHANGED),
                           ("A", "n\n", NOT_SAVED + PROMPT),
                           ("A", "q\n", QUIT_QUESTION), ("A", "y\n", None)] + quit_b,
            ["Bob", "Old"], windows={"A": (), "B": ()}),
        Row("the end of input at the question ends unsaved", {"c.xml": OLD},
            both_loaded + [("B", "v\nc.xml\n", SAVED + PROMPT),
                           ("A", "v\nc.xml\n", SAVE_PROMPT + CHANGED),
                           ("A", None, None)] + quit_b,
            ["Bob", "Old"], windows={"A": (), "B": ()}),
        Row("other keys are refused, empty lines passed over, the rest of the line dropped",
            {"c.xml": OLD},
            both_loaded + [("B", "v\nc.xml\n", SAVED + PROMPT),
                           ("A", "v\nc.xml\n", SAVE_PROMPT + CHANGED),
                           ("A", "x\n\nyes\nq\n", None)] + quit_b,
            ["Ann", "Old"], windows={"A": (), "B": ()},
            ends={"A": CHANGED + INVALID + SAVED + PROMPT}),
        Row("B loads after A saved: not asked", {"c.xml": OLD},
            [("A", load() + add("Ann") + "v\nc.xml\n", SAVED + PROMPT),
             ("B", load() + add("Bob") + "v\nc.xml\n", SAVED + PROMPT)] + quit_a + quit_b,
            ["Ann", "Bob", "Old"], windows={"A": (), "B": ()}),
        Row("a window's own saves: not asked", {"c.xml": OLD},
            [("A", load() + add("Ann") + "v\nc.xml\n", SAVED + PROMPT),
             ("A", add("Cy") + "v\nc.xml\n", SAVED + PROMPT)] + quit_a,
            ["Ann", "Cy", "Old"]),
        Row("a file never loaded or saved in this run is replaced: not asked", {"c.xml": OLD},
            [("A", add("Ann"), PROMPT), ("change", "rewrite in place"),
             ("A", "v\nc.xml\n", SAVED + PROMPT)] + quit_a,
            ["Ann"]),
        Row("the file removed since the load: asked", {"c.xml": OLD},
            [("A", load() + add("Ann"), PROMPT), ("change", "remove"),
             ("A", "v\nc.xml\n", SAVE_PROMPT + CHANGED), ("A", "y\n", SAVED + PROMPT)] + quit_a,
            ["Ann", "Old"]),
        Row("the file rewritten in place, same size, only its time changed: asked",
            {"c.xml": OLD},
            [("A", load() + add("Ann"), PROMPT), ("change", "rewrite in place"),
             ("A", "v\nc.xml\n", SAVE_PROMPT + CHANGED), ("A", "n\n", NOT_SAVED + PROMPT),
             ("A", "q\n", QUIT_QUESTION), ("A", "y\n", None)],
            ["New"]),
        Row("the file given on the command line is kept", {"c.xml": OLD},
            [("A", add("Ann"), PROMPT), ("B", load() + add("Bob") + "v\nc.xml\n", SAVED + PROMPT),
             ("A", "v\nc.xml\n", SAVE_PROMPT + CHANGED), ("A", "y\n", SAVED + PROMPT)]
            + quit_a + quit_b,
            ["Ann", "Old"], windows={"A": ("c.xml",), "B": ()}),
        Row("a load that ended at a fault is kept", {"c.xml": CUT},
            [("A", load(), END_OF_FILE + PROMPT), ("A", add("Ann"), PROMPT),
             ("change", "rewrite in place"),
             ("A", "v\nc.xml\n", SAVE_PROMPT + CHANGED), ("A", "y\n", SAVED + PROMPT)] + quit_a,
            ["Ann", "Old"]),
        Row("through a symbolic link: the file it leads to is kept",
            {"real.xml": OLD, "c.xml": ("link", "real.xml")},
            [("A", load("c.xml") + add("Ann"), PROMPT),
             ("B", load("real.xml") + add("Bob") + "v\nreal.xml\n", SAVED + PROMPT),
             ("A", "v\nc.xml\n", SAVE_PROMPT + CHANGED), ("A", "n\n", NOT_SAVED + PROMPT),
             ("A", "q\n", QUIT_QUESTION), ("A", "y\n", None)] + quit_b,
            ["Bob", "Old"], windows={"A": (), "B": ()}),
    ]


def sync_rows():
    return [
        Row("V syncs the file, renames it, syncs the folder, then says saved", {"c.xml": OLD},
            [("A", load() + add("Ann") + "v\nc.xml\n", SAVED + PROMPT), ("A", "q\n", None)],
            ["Ann", "Old"], strace="trace"),
        Row("the converter syncs its output and the folder", {"in.xml": INPUT},
            [("run", "A")], ["Input", "Other"], windows={"A": ("in.xml", "c.xml")},
            strace="trace", convert=True),
        Row("the folder's sync fails: an error, the flag kept, the new list in place",
            {"c.xml": OLD},
            [("A", load() + add("Ann") + "v\nc.xml\n", SAVE_PROMPT + WRITE_ERROR + PROMPT),
             ("A", "q\n", QUIT_QUESTION), ("A", "y\n", None)],
            ["Ann", "Old"], strace="fail"),
        Row("the folder's sync fails, the converter: status 2",
            {"in.xml": INPUT, "c.xml": OLD}, [("run", "A")], ["Input", "Other"],
            windows={"A": ("in.xml", "c.xml")}, strace="fail", status={"A": 2}, convert=True),
    ]


ROWS = size_limit_rows() + second_window_rows() + sync_rows()


# ---- Changes from outside ------------------------------------------------------------------

def rewrite_in_place(folder):
    """Another program writes the file in place, as long as before, a second later."""
    path = folder / "c.xml"
    info = path.stat()
    with open(path, "r+b") as stream:
        stream.write(SAME_SIZE)
    os.utime(path, ns=(info.st_atime_ns, info.st_mtime_ns + 1_000_000_000))


CHANGES = {
    "remove": lambda folder: (folder / "c.xml").unlink(),
    "rewrite in place": rewrite_in_place,
}


# ---- Running ---------------------------------------------------------------------------------

class Skip(Exception):
    """A row that cannot run here; its text is the reason."""


AS_ROOT = os.geteuid() == 0


def as_user(argv):
    """The command run as the user nobody when root; needs setpriv then."""
    if not AS_ROOT:
        return argv
    if shutil.which("setpriv") is None:
        raise Skip("setpriv is missing, and as root permission bits would not count")
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"] + argv


def wrapped(row, argv, log):
    command = as_user(argv)
    if row.fsize is not None:
        if shutil.which("prlimit") is None:
            raise Skip("prlimit is missing")
        command = ["prlimit", f"--fsize={row.fsize}", "--"] + command
    if row.strace is not None:
        if shutil.which("strace") is None:
            raise Skip("strace is missing")
        watched = ["-e", "trace=fsync,fdatasync,rename,renameat,renameat2,write"]
        if row.strace == "fail":
            # The second fsync of the run is the folder's: the first is the file's.
            watched += ["-e", "inject=fsync:error=EIO:when=2"]
        command = ["strace", "-f", "-qq", "-y", "-s", "200", "-o", str(log)] + watched + command
    return command


def environment(row, folder):
    """PATH and the sanitizers' settings of the script's own; LeakSanitizer cannot
    run under strace, so a traced row turns it off."""
    env = {name: value for name, value in os.environ.items()
           if name == "PATH" or name.endswith("SAN_OPTIONS")}
    env.update(LC_ALL="C", HOME=str(folder))
    if row.strace is not None:
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     "detect_leaks=0"]))
    return env


class Window:
    """One running program, typed into through a pipe, its output read as it comes."""

    def __init__(self, command, folder, env):
        self.process = subprocess.Popen(command, cwd=folder, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=env)
        self.output = b""
        self.ended = False

    def read_some(self, wait):
        ready, _, _ = select.select([self.process.stdout], [], [], wait)
        if not ready:
            return False
        chunk = os.read(self.process.stdout.fileno(), 65536)
        if not chunk:
            self.ended = True
        self.output += chunk
        return bool(chunk)

    def type(self, text):
        if self.process.stdin.closed:
            return
        try:
            if text is None:
                self.process.stdin.close()
            else:
                self.process.stdin.write(text.encode())
                self.process.stdin.flush()
        except BrokenPipeError:
            pass

    def await_ending(self, ending, since):
        """Waits until the output after `since` ends with `ending` (None: the end of the
        output); false once it has ended, or rests at another prompt, without it."""
        deadline = time.monotonic() + TIMEOUT
        rested_since = None
        while time.monotonic() < deadline:
            fresh = self.output[since:]
            if ending is not None and fresh.endswith(ending):
                return True
            if self.ended:
                return ending is None
            resting = ending is not None and fresh.endswith(RESTING)
            if resting and rested_since is None:
                rested_since = time.monotonic()
            if not resting:
                rested_since = None
            if rested_since is not None and time.monotonic() - rested_since > SETTLED:
                return False
            self.read_some(0.05)
        return False

    def finish(self):
        self.type(None)
        deadline = time.monotonic() + TIMEOUT
        while not self.ended and time.monotonic() < deadline:
            self.read_some(0.1)
        try:
            status = self.process.wait(max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        errors = self.process.stderr.read()
        self.process.stderr.close()
        self.process.stdout.close()
        return status, errors


def prepare(row, folder):
    for name, content in row.files.items():
        path = folder / name
        if isinstance(content, tuple):
            path.symlink_to(content[1])
        else:
            path.write_bytes(content)
    if AS_ROOT:
        for path in [folder] + [folder / name for name in row.files]:
            os.lchown(path, NOBODY, NOBODY)


def later_list(program, folder, name):
    """The last names that loading `name` afresh gives back, or the fault seen."""
    done = subprocess.run(as_user([program]), cwd=folder, input=load(name).encode() + b"d\nq\n",
                          capture_output=True, timeout=TIMEOUT)
    if LOADED not in done.stdout:
        return f"the later load failed: {done.stdout[-120:]!r}"
    return re.findall(rb"Last Name: (.*)\n", done.stdout)


def trace_faults(row, log, folder):
    """The syncs and the rename in their order, before the message or the exit."""
    lines = log.read_text(errors="replace").splitlines()
    where = re.escape(str(folder.resolve()))

    def first(pattern):
        return next((i for i, line in enumerate(lines) if re.search(pattern, line)), None)

    file_sync = first(rf"fsync\(\d+<{where}/\.contacts-\w{{6}}>\) = 0")
    rename = first(r"rename(at2?)?\(.*\.contacts-\w{6}\".*\) = 0")
    folder_sync = first(rf"fsync\(\d+<{where}>\) = 0")
    told = (first(r"write\(1<.*Contacts saved successfully") if not row.convert
            else len(lines))
    steps = {"the file's fsync": file_sync, "the rename": rename,
             "the folder's fsync": folder_sync, "the message": told}
    missing = [what for what, at in steps.items() if at is None]
    if missing:
        return [f"the trace lacks {', '.join(missing)}"]
    if not file_sync < rename < folder_sync < told:
        return [f"out of order in the trace: {steps}"]
    return []


def run_row(row, programs):
    """Runs one row; its faults, or raises Skip."""
    faults = []
    with tempfile.TemporaryDirectory(prefix="contacts-faults-") as name:
        folder = pathlib.Path(name)
        log = pathlib.Path(tempfile.gettempdir()) / f"{folder.name}.strace"
        prepare(row, folder)
        program = programs["convert" if row.convert else "contacts"]
        windows = {}
        for window, arguments in row.windows.items():
            windows[window] = Window(wrapped(row, [program, *arguments], log), folder,
                                     environment(row, folder))
        try:
            # Each program's first prompt is read before anything is typed, so that
            # the first step's wait cannot be met by the prompt under the menu.
            for window, running in windows.items():
                if not row.convert and not running.await_ending(PROMPT, 0):
                    faults.append(f"{window}: no first prompt, got {running.output[-200:]!r}")
            for step in row.steps:
                if step[0] == "change":
                    CHANGES[step[1]](folder)
                    continue
                if step[0] == "run":
                    continue
                window, typed, ending = step
                since = len(windows[window].output)
                windows[window].type(typed)
                if not windows[window].await_ending(ending, since):
                    faults.append(f"{window}: after {typed!r} waited for {ending!r}, got "
                                  f"{windows[window].output[since:][-200:]!r}")
                    break
        finally:
            for window, running in windows.items():
                status, errors = running.finish()
                want = row.status.get(window, 0)
                if status != want:
                    faults.append(f"{window}: exit status {status}, not {want}")
                if not running.output.endswith(row.ends.get(window, b"")):
                    faults.append(f"{window}: the output ends {running.output[-200:]!r}, "
                                  f"not {row.ends[window]!r}")
                if errors and not row.convert:
                    faults.append(f"{window}: stderr {errors[:300]!r}")
        if row.strace == "trace":
            faults += trace_faults(row, log, folder)
        log.unlink(missing_ok=True)
        left = sorted(name for name in os.listdir(folder) if name not in row.files)
        if row.convert and row.kept not in row.files:
            left = [name for name in left if name != row.kept]
        if left:
            faults.append(f"left in the folder: {left}")
        got = later_list(programs["contacts"], folder, row.kept)
        want = [last.encode() for last in row.later]
        if got != want:
            faults.append(f"a later load gives {got}, not {want}")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir")
    parser.add_argument("--only", help="run only the rows whose name holds this text")
    args = parser.parse_args()
    programs = {"contacts": os.path.abspath(args.program),
                "convert": os.path.abspath(os.path.join(args.build_dir, "contacts-convert"))}
    print(f"the programs run as {'user nobody' if AS_ROOT else 'the script user'}")
    failed = 0
    for row in ROWS:
        if args.only and args.only not in row.name:
            continue
        try:
            faults = run_row(row, programs)
        except Skip as reason:
            print(f"skip {row.name}: {reason}")
            continue
        print(f"{'FAIL' if faults else 'ok  '} {row.name}")
        for fault in faults:
            print(f"       {fault}")
        failed += bool(faults)
    print(f"{failed} failing")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
