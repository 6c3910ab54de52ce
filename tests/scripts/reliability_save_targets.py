#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Saves over the targets that lose data when a save writes in place, run as an ordinary user.

Each row of TARGETS builds its target in a fresh folder under /tmp, runs one session
that adds contacts, saves to the target and quits, and checks:
- the save's message;
- the unsaved flag: after a failed save Q asks the quit question, after a good one it
  quits at once;
- the target afterwards: its bytes (the new list, or the old bytes untouched), its kind,
  owner, group and mode;
- every folder the row made holds exactly the names it held before: no temporary file
  is left and nothing is made beside the target.
As root (CI), the program runs as an unprivileged user with `setpriv`, so permission bits
count; one row runs it as root on purpose, where the owner may be kept. Rows that mount
(a bind-mounted file) are skipped, with the reason printed, where the script may not
mount; the full file system is then a file size limit with SIGXFSZ ignored instead of a
small tmpfs.

Besides the table: a load from a FIFO waits for its writer, and after a save the
program's own output pipe closing ends it by SIGPIPE, as it would any console program.
"""

import argparse
import dataclasses
import errno
import os
import pathlib
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import typing

TIMEOUT = 20            # seconds a run may take; a hang is a fault
FIFO_DELAY = 0.3        # a FIFO's reader waits so long before reading, so the writer fills the pipe
PARTIAL_READ = 100      # bytes the reader that goes away takes first
BULK_CONTACTS = 1200    # contacts loaded for FIFO saves: the list is far larger than a pipe holds
FULL_FS_SIZE = "64k"    # the small tmpfs
SIZE_LIMIT = 64         # RLIMIT_FSIZE in bytes, where a row's writes must fail
LONG_NAME = 250         # bytes in the long target name, NAME_MAX less 5

SAVER = 61001           # the unprivileged user and group that save
OWNER = 61002           # another user, owner of shared files
SHARED = 61100          # a group both belong to
ROOT = 0

PROMPT = b"What action would you like to perform?\n"
SAVE_PROMPT = b"Enter the name a file to save to:"
QUIT_QUESTION = b"You have unsaved changes to your contacts.  Quit without saving? (Y/N):"
SAVED = b"Contacts saved successfully.\n"
WRITE_ERROR = b"Error writing file.\n"
OPEN_ERROR = b"Error opening/creating file.\n"
LOADED = b"Contacts loaded successfully.\n"
LISTED = b"Last Name: "

ADDS = (
    "a\nSmith\nAnn\n5551234\ny\nemail\nann.x.org\ny\nroom\n12\nn\n"
    "a\nJones\nBob\n5550000\ny\nnote\nfriend of Ann\nn\n"
    "a\nAdams\nDee\n42\nn\n"
)
BULK_FILE = "bulk.xml"
BULK_LOAD = f"l\n{BULK_FILE}\n"
OLD_CONTENT = (b"<contacts>\n\t<contact>\n\t\t<lastname>Old</lastname>\n"
               b"\t\t<firstname>File</firstname>\n\t\t<phone>1</phone>\n\t</contact>\n"
               b"</contacts>\n")


def bulk_fixture():
    contacts = "".join(f"\t<contact>\n\t\t<lastname>Bulk{i:05}</lastname>\n"
                       f"\t\t<firstname>Test</firstname>\n\t\t<phone>555{i:05}</phone>\n"
                       f"\t</contact>\n" for i in range(BULK_CONTACTS))
    return f"<contacts>\n{contacts}</contacts>\n".encode()


class Skip(Exception):
    """A row that cannot run here; its text is the reason."""


# ---- Running the program -----------------------------------------------------------------

AS_ROOT = os.geteuid() == 0


def saver_command(program, saver, groups):
    """The program run as `saver` with `groups` as its supplementary groups."""
    if not AS_ROOT or saver == ROOT:
        return [program]
    listed = ["--groups=" + ",".join(map(str, groups))] if groups else ["--clear-groups"]
    return ["setpriv", f"--reuid={saver}", f"--regid={saver}", *listed, "--", program]


def limits(fsize):
    """The child's preparation: a file size limit whose writes fail with EFBIG."""
    def prepare():
        if fsize is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
    return prepare


def run(program, cwd, session, saver=SAVER, groups=(), fsize=None):
    return subprocess.run(saver_command(program, saver, groups), input=session.encode(),
                          cwd=cwd, capture_output=True, timeout=TIMEOUT,
                          preexec_fn=limits(fsize))


def saved_message(stdout):
    """What the last save printed after its prompt."""
    return stdout[stdout.rfind(SAVE_PROMPT) + len(SAVE_PROMPT):].split(PROMPT)[0]


# ---- Building targets --------------------------------------------------------------------

def ids(user):
    return (user, user) if AS_ROOT else (os.geteuid(), os.getegid())


def folder(path, owner, mode):
    path.mkdir()
    if AS_ROOT:
        os.chown(path, *owner)
    os.chmod(path, mode)
    return path


def put_file(path, content, owner, mode):
    path.write_bytes(content)
    if AS_ROOT:
        os.chown(path, *owner)
    os.chmod(path, mode)
    return path


def fifo(path, owner, mode):
    os.mkfifo(path)
    if AS_ROOT:
        os.chown(path, *owner)
    os.chmod(path, mode)
    return path


def needs_root(why):
    if not AS_ROOT:
        raise Skip(f"needs root to {why}")


def mount(*arguments):
    done = subprocess.run(["mount", *arguments], capture_output=True, text=True)
    if done.returncode != 0:
        reason = done.stderr.strip().splitlines() or [f"status {done.returncode}"]
        raise Skip(f"cannot mount here: {reason[0]}")


def unmount(path):
    subprocess.run(["umount", str(path)], check=True, capture_output=True)


class FifoReader:
    """Reads a FIFO in a thread, present as a reader before the program opens it.

    A descriptor opened without blocking holds the FIFO's read side until the thread's own
    open returns; the thread then waits FIFO_DELAY (so the writer must wait for it), reads
    `limit` bytes or everything, and closes.
    """

    def __init__(self, path, limit=None):
        self.path = path
        self.limit = limit
        self.received = b""
        self.holder = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        stream = os.open(self.path, os.O_RDONLY)
        os.close(self.holder)
        time.sleep(FIFO_DELAY)
        while self.limit is None or len(self.received) < self.limit:
            want = 65536 if self.limit is None else self.limit - len(self.received)
            block = os.read(stream, want)
            if not block:
                break
            self.received += block
        os.close(stream)

    def finish(self):
        """Joins the thread; a program that never opened the FIFO is stood in for."""
        self.thread.join(1)
        if self.thread.is_alive():
            os.close(os.open(self.path, os.O_WRONLY | os.O_NONBLOCK))
            self.thread.join(TIMEOUT)
        return self.received


@dataclasses.dataclass
class Case:
    cwd: pathlib.Path                  # the program's working folder
    name: str                          # the file name typed at the save prompt
    target: pathlib.Path               # the file whose bytes, kind and ids are checked
    message: bytes                     # the save's message
    content: typing.Optional[bytes]    # the target's bytes afterwards; None: the new list
    saver: int = SAVER
    groups: tuple = ()
    fsize: typing.Optional[int] = None
    bulk: bool = False                 # the session loads BULK_CONTACTS contacts first
    owner: typing.Optional[tuple] = None  # (uid, gid) afterwards; None: as before
    link: typing.Optional[pathlib.Path] = None  # a symlink to the target, to stay as it was
    reader: typing.Optional[FifoReader] = None
    received: typing.Optional[bytes] = None     # what the reader must get; None: the new list
    then: str = ""                     # commands between the save and the quit
    note: str = ""                     # how the row was run, printed after its name
    cleanup: list = dataclasses.field(default_factory=list)


# ---- The table ---------------------------------------------------------------------------

def read_only_folder_file(base):
    """Under a size limit too: a file written in place would be cut."""
    ro = folder(base / "ro", ids(SAVER), 0o755)
    target = put_file(ro / "contacts.xml", OLD_CONTENT, ids(SAVER), 0o644)
    os.chmod(ro, 0o555)
    return Case(ro, "contacts.xml", target, OPEN_ERROR, OLD_CONTENT, fsize=SIZE_LIMIT)


def link_into_read_only_folder(base):
    ro = folder(base / "ro", ids(SAVER), 0o755)
    target = put_file(ro / "contacts.xml", OLD_CONTENT, ids(SAVER), 0o600)
    os.chmod(ro, 0o555)
    work = folder(base / "work", ids(SAVER), 0o755)
    (work / "link.xml").symlink_to("../ro/contacts.xml")
    return Case(work, "link.xml", target, OPEN_ERROR, OLD_CONTENT, fsize=SIZE_LIMIT,
                link=work / "link.xml")


def shared_group_file(base, saver=SAVER):
    needs_root("make another user's file")
    shared = folder(base / "shared", (OWNER, SHARED), 0o770)
    target = put_file(shared / "contacts.xml", OLD_CONTENT, (OWNER, SHARED), 0o660)
    owner = (OWNER, SHARED) if saver == ROOT else (SAVER, SHARED)
    return Case(shared, "contacts.xml", target, SAVED, None, saver=saver, groups=(SHARED,),
                owner=owner, note="" if saver == SAVER else "(saved by root)")


def shared_group_file_by_root(base):
    return shared_group_file(base, ROOT)


def long_name_target(base, fsize=None):
    work = folder(base / "work", ids(SAVER), 0o755)
    long_name = "n" * (LONG_NAME - len(".xml")) + ".xml"
    target = put_file(work / long_name, OLD_CONTENT, ids(SAVER), 0o640)
    (work / "link.xml").symlink_to(long_name)
    failing = fsize is not None
    return Case(work, "link.xml", target, WRITE_ERROR if failing else SAVED,
                OLD_CONTENT if failing else None, fsize=fsize, link=work / "link.xml")


def long_name_target_limited(base):
    return long_name_target(base, SIZE_LIMIT)


def fill(path):
    """Writes `path` until its file system is full."""
    block = b"\0" * 4096
    with open(path, "wb", buffering=0) as stream:
        while True:
            try:
                stream.write(block)
            except OSError as error:
                if error.errno == errno.ENOSPC:
                    return
                raise


def full_file_system(base):
    small = folder(base / "small", ids(ROOT), 0o755)
    try:
        mount("-t", "tmpfs", "-o", f"size={FULL_FS_SIZE},mode=0755", "tmpfs", str(small))
    except Skip as reason:
        work = folder(base / "work", ids(SAVER), 0o755)
        target = put_file(work / "contacts.xml", OLD_CONTENT, ids(SAVER), 0o644)
        return Case(work, "contacts.xml", target, WRITE_ERROR, OLD_CONTENT, fsize=SIZE_LIMIT,
                    note=f"(a {SIZE_LIMIT}-byte size limit instead: {reason})")
    case_cleanup = [lambda: unmount(small)]
    data = folder(small / "data", ids(SAVER), 0o755)
    target = put_file(data / "contacts.xml", OLD_CONTENT, ids(SAVER), 0o644)
    fill(small / "filler")
    return Case(data, "contacts.xml", target, WRITE_ERROR, OLD_CONTENT,
                note=f"({FULL_FS_SIZE} tmpfs)", cleanup=case_cleanup)


def sticky_folder_file(base):
    """The file may be written, but a sticky folder refuses its rename."""
    needs_root("make another user's file")
    sticky = folder(base / "sticky", ids(ROOT), 0o1777)
    target = put_file(sticky / "contacts.xml", OLD_CONTENT, (OWNER, OWNER), 0o666)
    return Case(sticky, "contacts.xml", target, WRITE_ERROR, OLD_CONTENT)


def fifo_case(base, limit=None, message=SAVED, content=None):
    work = folder(base / "work", ids(SAVER), 0o755)
    put_file(work / BULK_FILE, bulk_fixture(), ids(SAVER), 0o644)
    target = fifo(work / "pipe.xml", ids(SAVER), 0o600)
    return Case(work, "pipe.xml", target, message, b"", bulk=True,
                reader=FifoReader(target, limit), received=content, then="d\n")


def fifo_with_reader(base):
    return fifo_case(base)


def fifo_reader_goes_away(base):
    return fifo_case(base, PARTIAL_READ, WRITE_ERROR, PARTIAL_READ)


def fifo_without_reader(base):
    work = folder(base / "work", ids(SAVER), 0o755)
    target = fifo(work / "pipe.xml", ids(SAVER), 0o600)
    return Case(work, "pipe.xml", target, OPEN_ERROR, b"")


def bind_mounted_file(base):
    """The rename over a mount point fails; the file under it and its source stay."""
    work = folder(base / "work", ids(SAVER), 0o755)
    source = put_file(base / "source.xml", OLD_CONTENT, ids(SAVER), 0o644)
    target = put_file(work / "contacts.xml", b"", ids(SAVER), 0o644)
    mount("--bind", str(source), str(target))
    return Case(work, "contacts.xml", target, WRITE_ERROR, OLD_CONTENT,
                cleanup=[lambda: unmount(target)])


TARGETS = [
    ("a writable file in a read-only folder, under a size limit", read_only_folder_file),
    ("a symlink into a read-only folder, under a size limit", link_into_read_only_folder),
    ("a 0660 file of another owner in a shared group's 0770 folder", shared_group_file),
    ("the same", shared_group_file_by_root),
    (f"a symlink to a target whose name is {LONG_NAME} bytes", long_name_target),
    ("the same, under a size limit", long_name_target_limited),
    ("a full small file system", full_file_system),
    ("a writable file of another user in a sticky folder", sticky_folder_file),
    ("a FIFO with a slow reader", fifo_with_reader),
    (f"a FIFO whose reader goes away after {PARTIAL_READ} bytes", fifo_reader_goes_away),
    ("a FIFO without a reader", fifo_without_reader),
    ("a bind-mounted file", bind_mounted_file),
]


# ---- Checking a row ----------------------------------------------------------------------

def listings(base):
    """Every folder under `base` with its names, symlinks not followed."""
    found = {}
    for path, folders, files in os.walk(base):
        found[path] = sorted(folders + files)
    return found


def describe(path):
    info = os.lstat(path)
    return stat.S_IFMT(info.st_mode), (info.st_uid, info.st_gid), stat.S_IMODE(info.st_mode)


def check_case(case, before, done, new, base, faults):
    out = done.stdout
    if done.returncode != 0 or done.stderr:
        faults.append(f"status {done.returncode}, stderr {done.stderr[:600]!r}")
    if saved_message(out) != case.message:
        faults.append(f"message {saved_message(out)!r}, not {case.message!r}")
    asks = case.message != SAVED
    if out.endswith(QUIT_QUESTION) != asks:
        faults.append(f"the quit {'does not ask' if asks else 'asks'}: ends {out[-90:]!r}")
    if case.then:
        listed = out[out.rfind(SAVE_PROMPT):].count(LISTED)
        if listed != BULK_CONTACTS + 3:
            faults.append(f"the list shown after the save has {listed} contacts")
    content = new if case.content is None else case.content
    if stat.S_ISREG(before["target"][0]):
        got = case.target.read_bytes()
        if got != content:
            faults.append(f"the target holds {len(got)} bytes {got[:40]!r}..., "
                          f"not the expected {len(content)}")
    kind, owner, mode = describe(case.target)
    want_owner = case.owner or before["target"][1]
    if kind != before["target"][0]:
        faults.append("the target's kind changed")
    if owner != want_owner:
        faults.append(f"owner and group {owner}, not {want_owner}")
    if mode != before["target"][2]:
        faults.append(f"mode {mode:04o}, not {before['target'][2]:04o} as before")
    if case.link is not None and os.readlink(case.link) != before["link"]:
        faults.append("the symlink changed")
    if case.reader is not None:
        received = case.reader.finish()
        want = new if case.received is None else new[:case.received]
        if received != want:
            faults.append(f"the reader got {len(received)} bytes, not {len(want)}")
    after = listings(base)
    for path in sorted(set(before["folders"]) | set(after)):
        if before["folders"].get(path) != after.get(path):
            faults.append(f"{path}: {before['folders'].get(path)} became {after.get(path)}")


def run_row(program, build, news):
    """Builds the row, runs it and checks it: (note, faults), or raises Skip."""
    with tempfile.TemporaryDirectory(prefix="contacts-save-") as name:
        base = pathlib.Path(name)
        os.chmod(base, 0o755)
        case = build(base)
        try:
            before = {"target": describe(case.target), "folders": listings(base),
                      "link": os.readlink(case.link) if case.link else None}
            session = (BULK_LOAD if case.bulk else "") + ADDS + f"v\n{case.name}\n{case.then}q\n"
            faults = []
            try:
                done = run(program, case.cwd, session, case.saver, case.groups, case.fsize)
            except subprocess.TimeoutExpired:
                faults.append(f"still running after {TIMEOUT} s")
                if case.reader is not None:
                    case.reader.finish()
            else:
                check_case(case, before, done, news[case.bulk], base, faults)
            return case.note, faults
        finally:
            for step in case.cleanup:
                step()
            for path, folders, _ in os.walk(base):
                os.chmod(path, 0o755)


def new_lists(program):
    """The files a clean save of each session writes: {bulk: bytes}."""
    news = {}
    for bulk in (False, True):
        with tempfile.TemporaryDirectory(prefix="contacts-save-") as name:
            work = pathlib.Path(name)
            os.chmod(work, 0o755)
            work = folder(work / "work", ids(SAVER), 0o755)
            put_file(work / BULK_FILE, bulk_fixture(), ids(SAVER), 0o644)
            session = (BULK_LOAD if bulk else "") + ADDS + "v\nnew.xml\n"
            done = run(program, work, session)
            if done.returncode != 0 or done.stderr or saved_message(done.stdout) != SAVED:
                sys.exit(f"the clean save failed: {done.returncode} {done.stdout[-200:]!r} "
                         f"{done.stderr[:600]!r}")
            news[bulk] = (work / "new.xml").read_bytes()
    return news


# ---- Beyond the table ----------------------------------------------------------------------

def load_waits_for_writer(program):
    """A FIFO's writer that comes late is waited for, as cat waits."""
    with tempfile.TemporaryDirectory(prefix="contacts-save-") as name:
        os.chmod(name, 0o755)
        work = folder(pathlib.Path(name) / "work", ids(SAVER), 0o755)
        pipe = fifo(work / "pipe.xml", ids(SAVER), 0o600)

        def late_writer():
            time.sleep(FIFO_DELAY)
            with open(pipe, "wb") as stream:
                stream.write(OLD_CONTENT)

        writer = threading.Thread(target=late_writer, daemon=True)
        writer.start()
        try:
            done = run(program, work, "l\npipe.xml\nd\nq\n")
        except subprocess.TimeoutExpired:
            os.close(os.open(pipe, os.O_RDONLY | os.O_NONBLOCK))
            return [f"still running after {TIMEOUT} s"]
        writer.join(TIMEOUT)
        faults = []
        if done.returncode != 0 or done.stderr:
            faults.append(f"status {done.returncode}, stderr {done.stderr[:600]!r}")
        if LOADED not in done.stdout or b"Last Name: Old\n" not in done.stdout:
            faults.append(f"not loaded: {done.stdout[-200:]!r}")
        return faults


def own_output_closed_after_save(program, new):
    """SIGPIPE is back at its default once the save is done."""
    with tempfile.TemporaryDirectory(prefix="contacts-save-") as name:
        os.chmod(name, 0o755)
        work = folder(pathlib.Path(name) / "work", ids(SAVER), 0o755)
        target = work / "out.xml"
        with tempfile.TemporaryFile() as errors:
            process = subprocess.Popen(saver_command(program, SAVER, ()), cwd=work,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=errors)
            process.stdin.write((ADDS + "v\nout.xml\n").encode())
            process.stdin.flush()
            deadline = time.monotonic() + TIMEOUT
            while time.monotonic() < deadline and not (
                    target.exists() and target.read_bytes() == new):
                time.sleep(0.01)
            process.stdout.close()
            try:
                process.stdin.write(b"d\n" * 500 + b"q\n")
                process.stdin.close()
            except BrokenPipeError:
                pass
            try:
                status = process.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                return [f"still running after {TIMEOUT} s"]
            errors.seek(0)
            stderr = errors.read()
        faults = []
        if not target.exists() or target.read_bytes() != new:
            faults.append("the save did not happen")
        if status != -signal.SIGPIPE:
            faults.append(f"status {status}, not killed by SIGPIPE")
        if stderr:
            faults.append(f"stderr {stderr[:600]!r}")
        return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if AS_ROOT and shutil.which("setpriv") is None:
        sys.exit("setpriv is needed to run the program as an ordinary user")

    who = f"user {SAVER}" if AS_ROOT else f"user {os.geteuid()} (the script's own)"
    print(f"the program runs as {who}")
    news = new_lists(program)
    failed = 0
    for what, build in TARGETS:
        try:
            note, faults = run_row(program, build, news)
        except Skip as reason:
            print(f"skip {what}: {reason}")
            continue
        print(f"{'FAIL' if faults else 'ok  '} {what} {note}".rstrip())
        for fault in faults:
            print(f"       {fault}")
        failed += bool(faults)
    for what, faults in (
            ("a load from a FIFO waits for its writer", load_waits_for_writer(program)),
            ("after a save, the program's own output pipe closing ends it by SIGPIPE",
             own_output_closed_after_save(program, news[False]))):
        print(f"{'FAIL' if faults else 'ok  '} {what}")
        for fault in faults:
            print(f"       {fault}")
        failed += bool(faults)
    print(f"{failed} failing")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
