#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Seeds the fuzz corpora from the transcript cases and a few built-in examples.

Every transcript `input` becomes a console session seed (fuzz/corpus/console/);
every file in a case's files/ or after/ tree becomes a contacts file seed
(fuzz/corpus/loader/). A few sessions that save and load, and a few contacts
files that reach the loader's limits, are added as well, since the console
target starts each session in an empty folder. Seeds are named by their
content's hash, as libFuzzer names what it finds, so running the script again
adds only what is not there (seeds a merge dropped come back too): after adding
seeds, minimise again with -merge=1 (see LONG_RUN.md).

Usage: fuzz/seed_corpus.py [--source-dir DIR]
"""

import argparse
import hashlib
import pathlib


def contact(last, first, phone, attributes=()):
    lines = ["\t<contact>\n", f"\t\t<lastname>{last}</lastname>\n",
             f"\t\t<firstname>{first}</firstname>\n", f"\t\t<phone>{phone}</phone>\n"]
    lines += [f"\t\t<{name}>{value}</{name}>\n" for name, value in attributes]
    return "".join(lines) + "\t</contact>\n"


def contacts_file(*contacts):
    return "<contacts>\n" + "".join(contacts) + "</contacts>\n"


FULL = [(f"attr{i:02d}", f"value{i}") for i in range(25)]

LOADER_SEEDS = [
    contacts_file(),
    contacts_file(contact("Smith", "Ann", "5551234", [("email", "ann@example.org")]),
                  contact("Jones", "Bob", "5550000"), contact("Smith", "Cy", "1")),
    contacts_file(contact("Full", "Max", "1234567890123456789", FULL)),
    contacts_file(contact("Over", "Limit", "1", FULL + [("one", "more")])),
    contacts_file("\t<contact>\n\t\t<note>outer<contact>inner</contact></note>\n"
                  "\t\t<lastname>Nest</lastname>\n\t</contact>\n"),
    contacts_file(contact("A" * 25, "B" * 25, "9" * 19, [("n" * 24, "v" * 25)])),
    "<contacts>\n\t<contact>\n\t\t<lastname>Cut",
    "<contacts>\n\t<contact>\n\t\t<lastname>X</firstname>\n\t</contact>\n</contacts>\n",
    "<contactz>\n</contactz>\n",
]

SESSIONS = [
    "a\nSmith\nAnn\n5551234\ny\nemail\nann@example.org\ny\nroom\n12\nn\n"
    "a\nJones\nBob\n5550000\nn\nd\nv\nsaved.xml\ns\nSmith\nr\nJones\nl\nsaved.xml\nd\nq\nn\nsaved.xml\n",
    "a\nLee\nKim\n1\nn\nq\nx\nN\nnothere_x\nq\ny\n",
    "a\nO9\nbad\n!x\nPat\nTooLongTooLongTooLongTooLong\nPat\n12\nn\nv\nf.xml\nl\nf.xml\nl\nf.xml\nd\n",
    "l\nmissing.xml\nr\nNobody\ns\nNobody\nd\n?\nz\n",
    "a\nAb\nCd\n1\ny\n" + "".join(f"k\n{i}\ny\n" for i in range(24)) + "k\n24\nv\nfull.xml\nl\nfull.xml\nd\n",
    "a\nEnd\nHere\n",
]


def add(folder, data, added):
    name = hashlib.sha1(data).hexdigest()
    path = folder / name
    if not path.exists():
        folder.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        added.append(path)


def main():
    parser = argparse.ArgumentParser()
    here = pathlib.Path(__file__).resolve().parent
    parser.add_argument("--source-dir", type=pathlib.Path, default=here.parent)
    args = parser.parse_args()
    transcripts = args.source_dir / "tests" / "transcripts"
    console = here / "corpus" / "console"
    loader = here / "corpus" / "loader"
    added = []
    for input_file in sorted(p for p in transcripts.rglob("input") if p.is_file()):
        case = input_file.parent
        if any(part in ("files", "after") for part in case.relative_to(transcripts).parts):
            continue
        add(console, input_file.read_bytes(), added)
        for tree in ("files", "after"):
            for file in sorted((case / tree).rglob("*")) if (case / tree).is_dir() else []:
                if file.is_file() and not file.is_symlink():
                    add(loader, file.read_bytes(), added)
    for session in SESSIONS:
        add(console, session.encode(), added)
    for text in LOADER_SEEDS:
        add(loader, text.encode(), added)
    print(f"{len(added)} new seeds")


if __name__ == "__main__":
    main()
