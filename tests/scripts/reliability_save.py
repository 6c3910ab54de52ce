#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Saves that fail, saves cut part-way by the size limit, and the files a save may meet.

- Writes that fail part-way (the file size limit, with SIGXFSZ ignored, so a
  write returns EFBIG): the save prints "Error writing file.\\n", the changes
  stay unsaved (Q asks the quit question; N with a failing save goes back to
  the command loop), the old file is unchanged byte for byte, a new one is not
  created, and no temporary file is left.
- A save cut at its n-th written byte (the size limit n, SIGXFSZ at its
  default, which the save ignores while it writes), for every n from 0 past
  the new file's size: the program goes on, the target is afterwards the
  whole old file (after "Error writing file.\\n") or the whole new one (after
  "Contacts saved successfully.\\n"), never a mix or a cut one, both are seen,
  and no temporary file is left.
- Modes and kinds of target: a replaced file keeps its mode; a new one gets
  0666 less the umask; a symlink's target is replaced and the link stays; a
  read-only file is refused and kept; /dev/full, a folder and a missing folder
  fail with their messages. Run as root, the read-only case runs the program as
  the user nobody. FIFOs and the targets that need another user or a mount are
  in reliability_save_targets.py.
"""

import argparse
import os
import pathlib
import re
import resource
import signal
import stat
import subprocess
import sys
import tempfile

TIMEOUT = 20
PROMPT = b"What action would you like to perform?\n"
SAVE_PROMPT = b"Enter the name a file to save to:"
QUIT_QUESTION = b"You have unsaved changes to your contacts.  Quit without saving? (Y/N):"
SAVED = b"Contacts saved successfully.\n"
WRITE_ERROR = b"Error writing file.\n"
OPEN_ERROR = b"Error opening/creating file.\n"

ADDS = (
    "a\nSmith\nAnn\n5551234\ny\nemail\nann.x.org\ny\nroom\n12\nn\n"
    "a\nJones\nBob\n5550000\ny\nnote\nfriend of Ann\nn\n"
    "a\nAdams\nDee\n42\ny\nalpha\none\ny\nbeta\ntwo\ny\ngamma\nthree\nn\n"
)
OLD_CONTENT = (b"<contacts>\n\t<contact>\n\t\t<lastname>Old</lastname>\n"
               b"\t\t<firstname>File</firstname>\n\t\t<phone>1</phone>\n\t</contact>\n"
               b"</contacts>\n")

NOBODY = 65534  # the user a root run drops to where permission bits must count

faults = []


def check(condition, what):
    if not condition:
        faults.append(what)
    return condition


def run(program, folder, session, fsize=None, ignore_xfsz=False, umask=None, user=None):
    def prepare():
        if ignore_xfsz:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        else:
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        if fsize is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
        if umask is not None:
            os.umask(umask)

    ids = {} if user is None else {"user": user, "group": user, "extra_groups": []}
    return subprocess.run([program], input=session.encode(), cwd=folder, capture_output=True,
                          timeout=TIMEOUT, preexec_fn=prepare, **ids)


TEMPORARY = re.compile(r"\.contacts-[A-Za-z0-9]{6}")  # a save's temporary file, as mkstemp names it


def temporaries(folder):
    return [name for name in os.listdir(folder) if TEMPORARY.fullmatch(name)]


def clean_exit(done, what):
    check(done.returncode == 0, f"{what}: exit status {done.returncode}")
    check(not done.stderr, f"{what}: stderr: {done.stderr.decode(errors='replace')[:1500]}")


def new_content(program):
    with tempfile.TemporaryDirectory() as folder:
        done = run(program, folder, ADDS + "v\nnew.xml\n")
        clean_exit(done, "the clean save")
        return (pathlib.Path(folder) / "new.xml").read_bytes()


def failing_writes(program, new):
    """(a) every write past the limit fails with EFBIG."""
    limits = sorted({0, 1, 64, len(new) // 2, len(new) - 1})
    cases = [
        ("v then q", "v\ncontacts.xml\nq\n",
         SAVE_PROMPT + WRITE_ERROR + PROMPT + QUIT_QUESTION),
        ("q, N and a save", "q\nN\ncontacts.xml\n",
         QUIT_QUESTION + SAVE_PROMPT + WRITE_ERROR + PROMPT),
    ]
    runs = 0
    for limit in limits:
        for old in (OLD_CONTENT, None):
            for name, tail, ending in cases:
                what = f"failing writes, limit {limit}, {'old file' if old else 'no file'}, {name}"
                with tempfile.TemporaryDirectory() as folder:
                    target = pathlib.Path(folder) / "contacts.xml"
                    if old is not None:
                        target.write_bytes(old)
                    done = run(program, folder, ADDS + tail, fsize=limit, ignore_xfsz=True)
                    runs += 1
                    clean_exit(done, what)
                    check(done.stdout.endswith(ending),
                          f"{what}: output ends {done.stdout[-160:]!r}")
                    if old is not None:
                        check(target.read_bytes() == old, f"{what}: the old file was changed")
                    else:
                        check(not target.exists(), f"{what}: a file was created")
                    check(not temporaries(folder),
                          f"{what}: temporary files left: {temporaries(folder)}")
    return runs


def limited_saves(program, new):
    """(b) the save meets the size limit at its n-th byte, SIGXFSZ at its default."""
    outcomes = {"old": 0, "new": 0}
    for limit in range(0, len(new) + 3):
        what = f"save limited to {limit} of {len(new)} bytes"
        with tempfile.TemporaryDirectory() as folder:
            target = pathlib.Path(folder) / "contacts.xml"
            target.write_bytes(OLD_CONTENT)
            done = run(program, folder, ADDS + "v\ncontacts.xml\n", fsize=limit)
            clean_exit(done, what)
            content = target.read_bytes()
            message = saved_message(done)
            if content == OLD_CONTENT:
                outcomes["old"] += 1
                check(message == WRITE_ERROR, f"{what}: the old file stayed after {message!r}")
            elif content == new:
                outcomes["new"] += 1
                check(message == SAVED, f"{what}: the new file is whole after {message!r}")
            else:
                check(False, f"{what}: the file is neither the old nor the new one: "
                             f"{len(content)} bytes, {content[:60]!r}...")
            extra = set(os.listdir(folder)) - {"contacts.xml"}
            check(not extra, f"{what}: unexpected files {extra}")
    check(outcomes["old"] > 0 and outcomes["new"] > 0,
          f"limited saves: not both outcomes seen: {outcomes}")
    return outcomes


def save_once(program, folder, name, umask=None):
    return run(program, folder, ADDS + f"v\n{name}\n", umask=umask)


def saved_message(done):
    return done.stdout[done.stdout.rfind(SAVE_PROMPT) + len(SAVE_PROMPT):].split(PROMPT)[0]


def targets(program, new):
    """(c) modes, links, devices and folders."""
    results = []

    def case(what, ok):
        results.append((what, ok))

    with tempfile.TemporaryDirectory() as folder:
        target = pathlib.Path(folder) / "kept.xml"
        target.write_bytes(OLD_CONTENT)
        os.chmod(target, 0o640)
        done = save_once(program, folder, "kept.xml", umask=0o022)
        clean_exit(done, "replace a 0640 file")
        case("a replaced 0640 file keeps its mode",
             check(saved_message(done) == SAVED and target.read_bytes() == new
                   and stat.S_IMODE(target.stat().st_mode) == 0o640,
                   f"replace a 0640 file: {saved_message(done)!r}, mode "
                   f"{stat.S_IMODE(target.stat().st_mode):o}"))

    for umask, mode in ((0o022, 0o644), (0o077, 0o600)):
        with tempfile.TemporaryDirectory() as folder:
            target = pathlib.Path(folder) / "fresh.xml"
            done = save_once(program, folder, "fresh.xml", umask=umask)
            clean_exit(done, f"new file, umask {umask:03o}")
            got = stat.S_IMODE(target.stat().st_mode) if target.exists() else None
            case(f"a new file under umask {umask:03o} gets {mode:04o}",
                 check(saved_message(done) == SAVED and got == mode
                       and target.read_bytes() == new,
                       f"new file, umask {umask:03o}: mode {got and oct(got)}"))

    with tempfile.TemporaryDirectory() as folder:
        real = pathlib.Path(folder) / "real.xml"
        link = pathlib.Path(folder) / "link.xml"
        real.write_bytes(OLD_CONTENT)
        os.chmod(real, 0o600)
        link.symlink_to("real.xml")
        done = save_once(program, folder, "link.xml")
        clean_exit(done, "symlink")
        case("a symlink's target is replaced, the link stays",
             check(saved_message(done) == SAVED and link.is_symlink()
                   and os.readlink(link) == "real.xml" and real.read_bytes() == new
                   and stat.S_IMODE(real.stat().st_mode) == 0o600
                   and not temporaries(folder),
                   f"symlink: {saved_message(done)!r}, link kept {link.is_symlink()}"))

    with tempfile.TemporaryDirectory() as folder:
        link = pathlib.Path(folder) / "dangling.xml"
        link.symlink_to("made.xml")
        done = save_once(program, folder, "dangling.xml")
        clean_exit(done, "dangling symlink")
        made = pathlib.Path(folder) / "made.xml"
        case("a dangling symlink is written through",
             check(saved_message(done) == SAVED and link.is_symlink() and made.exists()
                   and made.read_bytes() == new, "dangling symlink"))

    # Permission bits do not stop root from writing: as root, the program runs
    # as the user nobody for this case.
    user = NOBODY if os.geteuid() == 0 else None
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o777)
        target = pathlib.Path(folder) / "readonly.xml"
        target.write_bytes(OLD_CONTENT)
        os.chmod(target, 0o444)
        try:
            done = run(program, folder, ADDS + "v\nreadonly.xml\n", user=user)
        except PermissionError:
            print(f"note: the program cannot be run as user {user}: the read-only target "
                  f"is not checked")
        else:
            clean_exit(done, "read-only file")
            case("a read-only file is refused and kept"
                 + (f" (run as user {user})" if user is not None else ""),
                 check(saved_message(done) == OPEN_ERROR and target.read_bytes() == OLD_CONTENT
                       and sorted(os.listdir(folder)) == ["readonly.xml"],
                       f"read-only file: {saved_message(done)!r}"))

    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(pathlib.Path(folder) / "sub")
        for name, message, what in (("/dev/full", WRITE_ERROR, "/dev/full fails to write"),
                                    ("sub", OPEN_ERROR, "a folder cannot be opened"),
                                    ("missing/x.xml", OPEN_ERROR,
                                     "a file in a missing folder cannot be opened")):
            done = run(program, folder, ADDS + f"v\n{name}\nq\n")
            clean_exit(done, what)
            case(what, check(saved_message(done) == message
                             and done.stdout.endswith(PROMPT + QUIT_QUESTION),
                             f"{what}: {saved_message(done)!r}, ends {done.stdout[-80:]!r}"))
        check(sorted(os.listdir(folder)) == ["sub"] and not os.listdir(pathlib.Path(folder) / "sub"),
              f"files left by the failing saves: {os.listdir(folder)}")
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    args = parser.parse_args()

    new = new_content(args.program)
    if faults:
        sys.exit("\n".join(faults))
    runs = failing_writes(args.program, new)
    print(f"failing writes: {runs} runs")
    outcomes = limited_saves(args.program, new)
    print(f"limited saves: limits 0 to {len(new) + 2} bytes (new file {len(new)} bytes): "
          f"old file kept {outcomes['old']} times, new file whole {outcomes['new']} times")
    for what, ok in targets(args.program, new):
        print(f"{'ok  ' if ok else 'FAIL'} {what}")
    for fault in faults[:40]:
        print(fault)
    print(f"{len(faults)} faults")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
