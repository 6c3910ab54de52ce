#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs every row of the load table (tests/tables/load_cases.py) as a transcript.

Each row becomes the session "L, c.xml, D, Q" in a fresh folder that holds only
c.xml: the output must be the menu, the load's prompt followed by the row's
message, the row's listing, and the prompts between them, byte for byte; the
status 0; and c.xml must be left as it was. The rows go through the transcript
runner itself, so TRANSCRIPT_WRAPPER (valgrind in CI) applies to them too.
"""

import argparse
import concurrent.futures
import os
import pathlib
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
sys.path.insert(0, str(HERE.parent / "tables"))
sys.path.insert(0, str(HERE / "support"))

import dialogue  # noqa: E402
import run_transcript  # noqa: E402
from load_cases import CASES  # noqa: E402

SESSION = b"L\nc.xml\nD\nQ\n"
MENU = dialogue.MENU
PROMPT = b"What action would you like to perform?\n"
LOAD_PROMPT = b"Please enter a file name to load contacts from:"


def expected_output(case):
    return MENU + PROMPT + LOAD_PROMPT + case.message + PROMPT + case.listing + PROMPT


def run_row(program, case):
    """Run one row; an empty list when it passes, else the report lines."""
    with tempfile.TemporaryDirectory(prefix="contacts-load-row-") as folder:
        case_dir = pathlib.Path(folder)
        (case_dir / "input").write_bytes(SESSION)
        (case_dir / "output").write_bytes(expected_output(case))
        (case_dir / "files").mkdir()
        (case_dir / "files" / "c.xml").write_bytes(case.file)
        try:
            faults, report, stderr = run_transcript.run_case(program, str(case_dir))
        except run_transcript.CaseError as error:
            return [f"cannot run: {error}"]
    if not faults:
        return []
    if stderr:
        report.append("stderr: " + stderr.decode(errors="replace")[:4000])
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--only", help="run only the row of this name")
    args = parser.parse_args()

    rows = [case for case in CASES if args.only in (None, case.name)]
    names = [case.name for case in CASES]
    duplicates = {name for name in names if names.count(name) > 1}
    if duplicates or not rows:
        print(f"bad table: duplicate names {sorted(duplicates)}, {len(rows)} rows chosen")
        return 2
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        reports = list(pool.map(lambda case: run_row(args.program, case), rows))
    failed = 0
    for case, report in zip(rows, reports):
        if report:
            failed += 1
            print(f"FAIL {case.name}")
            print("\n".join("    " + line for line in report))
        else:
            print(f"ok   {case.name}")
    print(f"{len(rows) - failed} of {len(rows)} load rows pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
