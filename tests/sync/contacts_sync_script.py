#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""contacts-sync's own steps, around a stand-in vdirsyncer that does what a
case needs at the moment the script runs it (asks for discover, fails,
changes LIST while it syncs, brings a card): the checks before anything is
touched, the order of the steps, the statuses passed on, and the list that
is not pulled when it changed. The real vdirsyncer and a real server are in
sync_sessions.py.

Usage: contacts_sync_script.py --build-dir BUILD
"""

import argparse
import os
import stat
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                                "support"))
from contacts_text import Failed, check, run_cases  # noqa: E402

TIMEOUT = 60
LIST = ("<contacts>\n\t<contact>\n\t\t<lastname>Adams</lastname>\n\t\t<firstname>Dee</firstname>\n"
        "\t\t<phone>42</phone>\n\t</contact>\n</contacts>\n")
CARD = ("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:from-server\r\nN:Server;Sam;;;\r\nFN:Sam Server\r\n"
        "TEL:1\r\nEND:VCARD\r\n")
STUB = """#!/bin/sh
echo "$*" >> "{root}/calls"
case "$*" in *--version*) echo "vdirsyncer, version 0"; exit 0;; *discover*) : > "{root}/discovered"; exit 0;; esac
case "$(cat "{root}/mode")" in
discover)
    [ -e "{root}/discovered" ] || {{ echo "critical: Please run \\`vdirsyncer discover p\\`  before synchronization." >&2; exit 1; }}
    cp "{root}/card" "{root}/book/server.vcf";;
fail) echo "error: the server said no" >&2; exit 5;;
change) echo "<!-- saved meanwhile -->" >> "{root}/list.xml";;
esac
exit 0
"""


class Setup:
    def __init__(self, build, root, mode):
        self.build, self.root = build, root
        self.list = os.path.join(root, "list.xml")
        self.book = os.path.join(root, "book")
        self.stubs = os.path.join(root, "stubs")
        os.mkdir(self.stubs)
        stub = os.path.join(self.stubs, "vdirsyncer")
        with open(stub, "w") as f:
            f.write(STUB.format(root=root))
        os.chmod(stub, 0o755)
        for name, text in (("mode", mode), ("card", CARD)):
            with open(os.path.join(root, name), "w") as f:
                f.write(text)

    def run(self, *args, path=None):
        env = {"PATH": path if path is not None else f"{self.stubs}:/usr/bin:/bin",
               "LC_ALL": "C"}
        done = subprocess.run([sys.executable, os.path.join(self.build, "contacts-sync"), *args],
                              cwd=self.root, env=env, capture_output=True, timeout=TIMEOUT,
                              stdin=subprocess.DEVNULL)
        return done.returncode, done.stderr.decode("utf-8", "replace")

    def calls(self):
        try:
            with open(os.path.join(self.root, "calls")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def write_list(self, text, mode=0o644):
        with open(self.list, "w") as f:
            f.write(text)
        os.chmod(self.list, mode)

    def stray(self):
        """Temporary files left behind, beside the list or in the folder."""
        names = os.listdir(self.root) + (os.listdir(self.book) if os.path.isdir(self.book)
                                         else [])
        return [n for n in names if n.startswith(".contacts-sync-") or n.startswith(".contacts-")
                and n != ".contacts-sync"]


def vdirsyncer_missing(s):
    s.write_list(LIST)
    status, err = s.run("--pair", "p", "list.xml", "book", path=os.path.join(s.root, "empty"))
    check((status, err) == (2, "contacts-sync: vdirsyncer not found\n"), f"{status} {err!r}")
    check(not os.path.exists(s.book), "the folder was touched")
    with open(s.list) as f:
        check(f.read() == LIST, "the list was touched")


def usage(s):
    for args in (["list.xml", "book"], ["--pair", "p", "list.xml"], ["--bogus", "--pair", "p"]):
        status, err = s.run(*args)
        check(status == 2 and "usage: contacts-sync" in err and not s.calls(), f"{args}: {err!r}")


def first_run_discovers(s):
    status, err = s.run("--config", "v.conf", "--pair", "p", "list.xml", "book")
    check(status == 0, f"{status} {err}")
    check(s.calls() == ["--version", "--config v.conf sync p", "--config v.conf discover p",
                        "--config v.conf sync p"], f"calls {s.calls()}")
    with open(s.list) as f:
        check("<lastname>Server</lastname>" in f.read(), "the server's card is not pulled")
    mask = os.umask(0)
    os.umask(mask)
    check(stat.S_IMODE(os.stat(s.list).st_mode) == 0o666 & ~mask, "a new list's mode")
    with open(os.path.join(s.book, ".contacts-sync")) as f:
        check(f.read().endswith("  server.vcf\n"), "the record")
    check(not s.stray(), f"left behind: {s.stray()}")


def sync_fails(s):
    s.write_list(LIST, 0o600)
    status, err = s.run("--pair", "p", "list.xml", "book")
    check(status == 5 and "the server said no" in err, f"{status} {err!r}")
    with open(s.list) as f:
        check(f.read() == LIST, "the list was written")
    check(not os.path.exists(os.path.join(s.book, ".contacts-sync")), "a record was written")
    check(len(os.listdir(s.book)) == 1, "the push came first")


def list_changed(s):
    s.write_list(LIST, 0o600)
    status, err = s.run("--pair", "p", "list.xml", "book")
    check(status == 3 and err.endswith(
        "contacts-sync: list.xml changed while syncing; not pulled\n"), f"{status} {err!r}")
    with open(s.list) as f:
        check(f.read() == LIST + "<!-- saved meanwhile -->\n", "the changed list was replaced")
    check(not os.path.exists(os.path.join(s.book, ".contacts-sync")), "a record was written")
    check(not s.stray(), f"left behind: {s.stray()}")


def push_fails(s):
    s.write_list("<contacts>\n\t<contact>\n\t\t<lastname>A</phone>\n")
    status, err = s.run("--pair", "p", "list.xml", "book")
    check(status == 2 and s.calls() == ["--version"], f"{status} {s.calls()} {err!r}")


def mode_kept(s):
    s.write_list(LIST, 0o600)
    status, err = s.run("--pair", "p", "list.xml", "book")
    check(status == 0, err)
    check(stat.S_IMODE(os.stat(s.list).st_mode) == 0o600, "the list's mode")
    with open(s.list) as f:
        text = f.read()
    check("<lastname>Adams</lastname>" in text, text)


CASES = [(vdirsyncer_missing, "none"), (usage, "none"), (first_run_discovers, "discover"),
         (sync_fails, "fail"), (list_changed, "change"), (push_fails, "none"),
         (mode_kept, "none")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()
    modes = dict(CASES)

    def setup(case, root):
        os.mkdir(os.path.join(root, "empty"))
        return Setup(os.path.abspath(args.build_dir), root, modes[case])
    run_cases([case for case, _ in CASES], "contacts-sync-", setup)


if __name__ == "__main__":
    main()
