#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""`contacts --query TEXT FILE` as a table: each row gives a contacts file, the
text, and the exact standard output and status (mutt's query_command form:
"Searching contacts for TEXT", then ADDRESS<TAB>FIRST LAST<TAB>TYPE per e-mail
attribute of each matching contact, in list order). The loader's messages go
to standard error, never among the addresses; a file that cannot be loaded
and every other use of --query end with status 2.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from contacts_text import contact, contacts_file  # noqa: E402
from script_arguments import program_path  # noqa: E402

TIMEOUT = 20
USAGE = "contacts: usage: contacts --query TEXT FILE\n"


# A list out of last-name order, with equal last names, typed addresses,
# a contact without e-mail, near names that are no e-mail attribute, and
# names that leave FN without one of its parts.
LIST = contacts_file(
    contact("Young", "Ada", "1", ("email", "ada@young.example"), ("email work", "AY@Work.example")),
    contact("Baker", "Bo", "2", ("email", "bo@one.example")),
    contact("Baker", "Al", "3", ("emailx", "not@mail.example"), ("Email", "no@case.example"),
            ("email", "al@baker.example")),
    contact("Crane", "Dee", "4", ("nickname", "dee")),
    contact("", "Solo", "5", ("email home", "solo@example.org")),
    contact("Lonely", "", "6", ("email", "lonely@example.org")),
    contact("Tab", "T\tx", "7", ("email", "t@tab.example")),
)

YOUNG = "ada@young.example\tAda Young\t\nAY@Work.example\tAda Young\twork\n"
BO = "bo@one.example\tBo Baker\t\n"
AL = "al@baker.example\tAl Baker\t\n"
SOLO = "solo@example.org\tSolo\thome\n"
LONELY = "lonely@example.org\tLonely\t\n"
TAB = "t@tab.example\tT x Tab\t\n"

# (name, file text or None for no file, arguments after the file's name is
# put in, standard output, status, what standard error must hold)
CASES = [
    ("last name, any case", LIST, ["--query", "BAKER", "c.xml"],
     "Searching contacts for BAKER\n" + BO + AL, 0, ""),
    ("first name", LIST, ["--query", "ada", "c.xml"], "Searching contacts for ada\n" + YOUNG, 0, ""),
    ("an address; the contact's every address", LIST, ["--query", "work.EX", "c.xml"],
     "Searching contacts for work.EX\n" + YOUNG, 0, ""),
    ("a name without e-mail gives no line", LIST, ["--query", "crane", "c.xml"],
     "Searching contacts for crane\n", 1, ""),
    ("other attributes are not searched", LIST, ["--query", "not@mail", "c.xml"],
     "Searching contacts for not@mail\n", 1, ""),
    ("the empty text: every address, in list order", LIST, ["--query", "", "c.xml"],
     "Searching contacts for \n" + SOLO + BO + AL + LONELY + TAB + YOUNG, 0, ""),
    ("only ASCII letters fold", contacts_file(contact("\u00c9mile", "Zola", "1",
                                                      ("email", "e@z.example"))),
     ["--query", "\u00e9mile", "c.xml"], "Searching contacts for \u00e9mile\n", 1, ""),
    ("an empty list", contacts_file(), ["--query", "a", "c.xml"],
     "Searching contacts for a\n", 1, ""),
    ("a missing file", None, ["--query", "a", "c.xml"], "", 2, "Error in opening/reading file\n"),
    ("a file the loader refuses: nothing printed", LIST.replace("</contacts>", "<contact><x>y</z>"),
     ["--query", "a", "c.xml"], "", 2, "Error. Non-matching tags found.\n"),
    ("TEXT without FILE", LIST, ["--query", "a"], "", 2, USAGE),
    ("one argument too many", LIST, ["--query", "a", "c.xml", "d"], "", 2, USAGE),
    ("--query not first", LIST, ["c.xml", "--query", "a"], "", 2, USAGE),
    ("--query beside another option", LIST, ["--help", "--query", "a"], "", 2, USAGE),
]


def run(program, case):
    name, text, arguments, out, status, err = case
    with tempfile.TemporaryDirectory(prefix="query-") as folder:
        if text is not None:
            with open(os.path.join(folder, "c.xml"), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([program] + arguments, cwd=folder, capture_output=True,
                              timeout=TIMEOUT, stdin=subprocess.DEVNULL)
    faults = []
    if done.stdout.decode("utf-8", "replace") != out:
        faults.append(f"stdout {done.stdout!r}, expected {out.encode()!r}")
    if done.returncode != status:
        faults.append(f"status {done.returncode}, expected {status}")
    if err not in done.stderr.decode("utf-8", "replace") or (not err and done.stderr):
        faults.append(f"stderr {done.stderr!r}, expected to hold {err!r}")
    return faults


def main():
    program = program_path()
    failed = 0
    for case in CASES:
        faults = run(program, case)
        print(f"{case[0]}: {'FAILED: ' + '; '.join(faults) if faults else 'passed'}")
        failed += bool(faults)
    print(f"{len(CASES) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
