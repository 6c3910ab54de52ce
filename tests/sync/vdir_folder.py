#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""contacts-convert's vdir format on a folder, without a server: what a push
writes (new cards, their UIDs and file names), what it leaves untouched (a
card equal to a contact, byte for byte, with all the list cannot hold), what
it keeps, reports or prunes, where a failure stops it, what a pull reads
and records, card files in UTF-16 or windows-1252, and new cards in the
version asked.

Usage: vdir_folder.py --convert PATH
"""

import argparse
import hashlib
import os
import re
import resource
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                                "support"))
from contacts_text import contact, contacts_file, check, run_cases  # noqa: E402

TIMEOUT = 60
UUID_NAME = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.vcf$")
PHOTO = ("PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYE"
         "BAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/wAALCAABAAEBAREA")
LONG_EMAIL = "forty.bytes.long.address@example.org.uk"  # 40 bytes, over the 25 the list holds


def card(uid, last, first, *lines, version="3.0"):
    body = "".join(line + "\r\n" for line in lines)
    return (f"BEGIN:VCARD\r\nVERSION:{version}\r\nUID:{uid}\r\nFN:{first} {last}\r\n"
            f"N:{last};{first};;;\r\n{body}END:VCARD\r\n").encode()


class Folder:
    """A scratch folder with the converter at hand."""

    def __init__(self, convert, root):
        self.convert = convert
        self.root = root
        self.dir = os.path.join(root, "book")

    def write(self, name, data):
        path = os.path.join(self.root, name)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return path

    def run(self, *args, limit=None):
        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        done = subprocess.run([self.convert, *args], cwd=self.root, capture_output=True,
                              timeout=TIMEOUT, preexec_fn=limited if limit else None)
        return done.returncode, done.stderr.decode("utf-8", "replace")

    def push(self, list_text, *options, limit=None):
        self.write("list.xml", list_text)
        return self.run(*options, "list.xml", "book/", limit=limit)

    def pull(self, *options):
        status, err = self.run(*options, "book", "back.xml")
        with open(os.path.join(self.root, "back.xml"), "rb") as f:
            return status, err, f.read().decode()

    def cards(self):
        """Name -> (bytes, inode, mtime) of every file in the folder."""
        found = {}
        for name in sorted(os.listdir(self.dir)):
            if name == ".contacts-sync":
                continue
            path = os.path.join(self.dir, name)
            with open(path, "rb") as f:
                facts = os.stat(path)
                found[name] = (f.read(), facts.st_ino, facts.st_mtime_ns)
        return found

    def put(self, name, data):
        os.makedirs(self.dir, exist_ok=True)
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)


def uid_of(data):
    found = re.search(rb"\r\nUID:([^\r]*)\r\n", data)
    return found.group(1).decode() if found else None


# ---- cases --------------------------------------------------------------------------------

LIST = contacts_file(
    contact("Adams", "Dee", "42", ("email", "dee@example.org")),
    contact("Baker", "Bo", "7", ("uid", "bo-1"), ("note", "first")),
    contact("Crane", "Cy", "", ("uid", "a/b")),
)


def new_cards_and_a_second_push(f):
    status, err = f.push(LIST)
    check(status == 0, f"first push: status {status}, {err!r}")
    check(err.endswith("converted 3 contacts; 0 fields left out, 0 cut\n"
                       "vdir: 0 kept, 3 added, 0 removed, 0 not in the list\n"), err)
    cards = f.cards()
    names = sorted(cards)
    check("bo-1.vcf" in names, f"the uid names its file: {names}")
    check(uid_of(cards["bo-1.vcf"][0]) == "bo-1", "the uid attribute is the card's UID")
    check(b"X-CONTACTS" not in cards["bo-1.vcf"][0], "the uid is written once, as UID")
    others = [n for n in names if n != "bo-1.vcf"]
    check(len(others) == 2 and all(UUID_NAME.match(n) for n in others),
          f"other cards are named by a version-4 UUID: {others}")
    uids = {uid_of(cards[n][0]) for n in others}
    check("a/b" in uids, "a uid that cannot name a file is still the UID")
    adams = next(n for n in others if b"Adams" in cards[n][0])
    check(uid_of(cards[adams][0]) == "urn:uuid:" + adams[:-4],
          "a contact without uid gets urn:uuid:, its file the UUID")
    status, err = f.push(LIST)
    check(status == 0 and "vdir: 3 kept, 0 added, 0 removed, 0 not in the list\n" in err, err)
    check(f.cards() == cards, "a second push rewrites nothing")
    status, err, back = f.pull()
    check(status == 0 and "3 kept in the cards" not in err, err)
    order = [c for c in ("Adams", "Baker", "Crane") if c in back]
    check(len(order) == 3, back)


def kept_in_the_cards(f):
    kept = card("urn:uuid:6f1e3a52-1c0e-4c55-9d1a-0b3f6f1de0a1", "Doe", "Jane", PHOTO, "EMAIL:" + LONG_EMAIL, "TEL:555",
                "EMAIL:jane@example.org")
    f.put("photo.vcf", kept)
    status, err, back = f.pull()
    check(status == 0, f"fields the cards keep are no fault: status {status}")
    check(err == "converted 1 contacts; 0 fields left out, 0 cut, 3 kept in the cards\n", err)
    check(LONG_EMAIL not in back and "jane@example.org" in back, back)
    status, err = f.push(back)
    check(status == 0 and "vdir: 1 kept, 0 added" in err, err)
    check(f.cards()["photo.vcf"][0] == kept, "the matched card is left byte for byte")


def equal_contacts_take_one_card_each(f):
    one = contact("Twin", "Tee", "1")
    status, err = f.push(contacts_file(one))
    first = f.cards()
    status, err = f.push(contacts_file(one, one))
    check(status == 0 and "vdir: 1 kept, 1 added" in err, err)
    check(len(f.cards()) == 2 and set(first) <= set(f.cards()), "the first card stays")
    status, err = f.push(contacts_file(one, one))
    check("vdir: 2 kept, 0 added" in err, err)


def uid_rules(f):
    f.put("taken.vcf", card("someone-else", "Other", "Card"))
    f.put("elsewhere.vcf", card("used-by-card", "Other", "Two"))
    rows = contacts_file(
        contact("Named", "Taken", "1", ("uid", "taken")),       # name taken, UID free
        contact("Used", "Card", "2", ("uid", "used-by-card")),  # a card has the UID
        contact("Twice", "One", "3", ("uid", "twice")),         # two contacts have it
        contact("Twice", "Two", "4", ("uid", "twice")),
        contact("Dot", "Lead", "5", ("uid", ".hidden")),        # cannot name a file
    )
    status, err = f.push(rows)
    check(status == 1 and "vdir: 0 kept, 5 added, 0 removed, 2 not in the list" in err, err)
    cards = f.cards()
    by_last = {}
    for name, (data, _, _) in cards.items():
        last = re.search(rb"\r\nN:([^;]*);", data).group(1).decode()
        by_last.setdefault(last, []).append((name, uid_of(data)))
    (name, uid), = by_last["Named"]
    check(uid == "taken" and UUID_NAME.match(name), f"taken name: {name} {uid}")
    (name, uid), = by_last["Used"]
    check(uid.startswith("urn:uuid:") and name == uid[9:] + ".vcf", f"used UID: {name} {uid}")
    check(all(u.startswith("urn:uuid:") for _, u in by_last["Twice"]), by_last["Twice"])
    (name, uid), = by_last["Dot"]
    check(uid == ".hidden" and UUID_NAME.match(name), f"leading dot: {name} {uid}")
    for name, (data, _, _) in cards.items():
        check(len(re.findall(rb"(?m)^UID[:;]", data)) == 1, f"{name} has one UID: {data!r}")
    # Each new card reads back as its contact: the next push keeps them all.
    status, err = f.push(rows)
    check("vdir: 5 kept, 0 added, 0 removed, 2 not in the list" in err, err)


def prune_only_recorded_unchanged_cards(f):
    status, err = f.push(contacts_file(contact("Gone", "A", "1"), contact("Changed", "B", "2"),
                                       contact("Stays", "C", "3")))
    status, err = f.run("--record", "book/.contacts-sync", "book", "back.xml")
    check(status == 0, err)
    names = {re.search(rb"\r\nN:([^;]*);", d).group(1): n for n, (d, _, _) in f.cards().items()}
    changed = os.path.join(f.dir, names[b"Changed"])
    with open(changed, "ab") as out:
        out.write(b"\r\n")  # the same card to a reader, other bytes on disk
    f.put("newcomer.vcf", card("new-1", "Newcomer", "D"))
    f.put("junk.vcf", b"not a card\n")
    with open(os.path.join(f.dir, "junk.vcf"), "rb") as junk:
        digest = hashlib.sha256(junk.read()).hexdigest()
    with open(os.path.join(f.dir, ".contacts-sync"), "a") as record:
        record.write(f"{digest}  junk.vcf\n")  # recorded, but no card
    only = contacts_file(contact("Stays", "C", "3"))
    status, err = f.push(only)
    check(status == 1 and "vdir: 1 kept, 0 added, 0 removed, 4 not in the list" in err,
          f"without --prune nothing goes: {err}")
    status, err = f.push(only, "--prune")
    check(status == 1 and "vdir: 1 kept, 0 added, 1 removed, 3 not in the list" in err, err)
    left = f.cards()
    check(names[b"Gone"] not in left, "the recorded, unchanged card is removed")
    for name in (names[b"Changed"], "newcomer.vcf", "junk.vcf", names[b"Stays"]):
        check(name in left, f"{name} stays")
    check(f"book/newcomer.vcf: Newcomer, D: not in the list, kept\n" in err, err)
    check("book/junk.vcf: cannot be read as one card, kept\n" in err, err)


def pull_order_and_what_is_no_card(f):
    f.put("b.vcf", card("b", "Second", "B"))
    f.put("a.vcf", card("a", "First", "A"))
    f.put("c.vcf", card("c", "Third", "C") + card("d", "Fourth", "D"))
    f.put("displayname", b"Book\n")
    f.put("color", b"#ff0000\n")
    os.mkdir(os.path.join(f.dir, "sub.vcf"))
    status, err = f.run("--record", "rec", "book", "back.xml")
    back = open(os.path.join(f.root, "back.xml")).read()
    check(status == 1 and "book/c.vcf: cannot be read as one card, left out\n" in err, err)
    check(back.index("First") < back.index("Second") and "Third" not in back, back)
    expected = "".join(f"{hashlib.sha256(open(os.path.join(f.dir, n), 'rb').read()).hexdigest()}"
                       f"  {n}\n" for n in ("a.vcf", "b.vcf"))
    check(open(os.path.join(f.root, "rec")).read() == expected, "the record: HEX  NAME per card")
    check(sorted(os.listdir(f.dir)) == ["a.vcf", "b.vcf", "c.vcf", "color", "displayname",
                                         "sub.vcf"], "a pull leaves the folder alone")


def a_failure_stops_at_its_card(f):
    big = contact("Big", "Z", "9", *[(f"n{i}", "v" * 24) for i in range(25)])
    rows = contacts_file(contact("A", "a", "1"), contact("B", "b", "2"), big,
                         contact("C", "c", "3"))
    status, err = f.push(rows, limit=400)
    check(status == 2 and "cannot be written" in err and "vdir:" not in err, f"{status} {err}")
    cards = f.cards()
    check(len(cards) == 2 and all(d.endswith(b"END:VCARD\r\n") for d, _, _ in cards.values()),
          f"the cards before it are whole, no temporary file: {sorted(cards)}")
    status, err = f.push(rows)
    check(status == 0 and "vdir: 2 kept, 2 added" in err, err)


def command_line(f):
    f.write("list.xml", LIST)
    f.write("file", "x")
    for args, status, message in [
        (["--prune", "list.xml", "out.vcf"], 2, "--prune needs a vdir OUTPUT"),
        (["--record", "r", "list.xml", "book/"], 2, "--record needs a vdir INPUT"),
        (["--to", "vdir", "list.xml", "file"], 2, "file: is not a folder"),
        (["--from", "vdir", "missing", "out.xml"], 2, "missing: cannot be read: No such file"),
        (["list.xml", "missing/deeper/"], 2, "missing/deeper/: cannot be created"),
    ]:
        got, err = f.run(*args)
        check(got == status and message in err, f"{args}: {got} {err!r}")
    os.mkdir(os.path.join(f.root, "plain"))
    got, err = f.run("list.xml", "plain")
    check(got == 0 and len(os.listdir(os.path.join(f.root, "plain"))) == 3,
          "an existing folder is a vdir without the slash")
    got, err = f.run("--to", "vdir", "list.xml", "named")
    check(got == 0 and len(os.listdir(os.path.join(f.root, "named"))) == 3, "--to vdir")


def cards_in_any_encoding(f):
    text = card("w-1", "M\u00fcller", "Zo\u00eb", "TEL:1").decode()
    f.put("le.vcf", b"\xff\xfe" + text.replace("M\u00fc", "L\u00e9").encode("utf-16-le"))
    f.put("be.vcf", text.replace("w-1", "w-2").replace("M\u00fc", "B\u00e9").encode("utf-16-be"))
    f.put("cp.vcf", text.replace("w-1", "w-3").encode("cp1252"))
    f.put("cp2.vcf", text.replace("w-1", "w-5").replace("M\u00fc", "C\u00e9").encode("cp1252"))
    f.put("utf8.vcf", text.replace("w-1", "w-4").replace("M\u00fc", "U\u00fc").encode())
    status, err = f.run("--record", "book/.contacts-sync", "book", "back.xml")
    back = open(os.path.join(f.root, "back.xml"), encoding="utf-8").read()
    check(status == 1 and err == "contacts-convert: book/cp.vcf: not UTF-8, read as windows-1252\n"
          "contacts-convert: book/cp2.vcf: not UTF-8, read as windows-1252\n"
          "converted 5 contacts; 0 fields left out, 0 cut, 0 kept in the cards\n", err)
    for last in ("L\u00e9ller", "B\u00e9ller", "M\u00fcller", "C\u00e9ller", "U\u00fcller"):
        check(f"<lastname>{last}</lastname>\n\t\t<firstname>Zo\u00eb</firstname>" in back,
              f"{last} in {back!r}")
    record = open(os.path.join(f.dir, ".contacts-sync")).read()
    for name in ("be.vcf", "cp.vcf", "cp2.vcf", "le.vcf", "utf8.vcf"):
        digest = hashlib.sha256(open(os.path.join(f.dir, name), "rb").read()).hexdigest()
        check(f"{digest}  {name}\n" in record, f"the record holds the bytes on disk: {name}")
    before = f.cards()
    status, err = f.push(back)
    check(status == 0 and "vdir: 5 kept, 0 added, 0 removed, 0 not in the list" in err, err)
    check(f.cards() == before, "each card, in whatever encoding, matches its contact")


def new_cards_in_the_version_asked(f):
    rows = contacts_file(contact("Three", "T", "1", ("email work", "t@example.org")),
                         contact("Two", "U", "2", ("uid", "two-1"), ("uid", "two-2")))
    status, err = f.push(rows, "--vcard-version", "3.0")
    check(status == 0 and "vdir: 0 kept, 2 added" in err, err)
    cards = f.cards()
    check(all(b"\r\nVERSION:3.0\r\n" in d for d, _, _ in cards.values()), cards)
    check("two-1.vcf" in cards, f"the first uid names the file: {sorted(cards)}")
    two = cards["two-1.vcf"][0]
    check(re.findall(rb"(?m)^UID:.*$", two) == [b"UID:two-1\r"] and
          b'X-CONTACTS;NAME="uid":two-2\r\n' in two, f"one UID, the other uid kept: {two!r}")
    for options in ([], ["--vcard-version", "3.0"], ["--vcard-version", "2.1"]):
        status, err = f.push(rows, *options)
        check(status == 0 and "vdir: 2 kept, 0 added" in err, f"{options}: {err}")
    check(f.cards() == cards, "a matching card stays in its version")


def uid_that_needs_quoting(f):
    rows = contacts_file(contact("Cafe", "Ann", "1", ("uid", "café"), ("uid", "bé")))
    f.write("list.xml", rows)
    wanted = {"2.1": b"UID;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:caf=C3=A9\r\n",
              "3.0": "UID:café\r\n".encode(), "4.0": "UID:café\r\n".encode()}
    for version, line in wanted.items():
        folder = "v" + version.replace(".", "")
        status, err = f.run("--vcard-version", version, "list.xml", folder + "/")
        check(status == 0 and "vdir: 0 kept, 1 added" in err, f"{version}: {err}")
        (name,) = os.listdir(os.path.join(f.root, folder))
        with open(os.path.join(f.root, folder, name), "rb") as card_file:
            data = card_file.read()
        check(line in data and len(re.findall(rb"(?m)^UID[:;]", data)) == 1 and
              b'X-CONTACTS;NAME="uid"' in data, f"{version}: the first uid is the UID: {data!r}")
        status, err = f.run(folder, "back.xml")
        with open(os.path.join(f.root, "back.xml"), encoding="utf-8") as back:
            check(status == 0 and back.read() == rows, f"{version}: the uids read back: {err}")
        status, err = f.run("--vcard-version", version, "list.xml", folder + "/")
        check(status == 0 and "vdir: 1 kept, 0 added" in err, f"{version}: {err}")


def uids_of_cards_are_taken(f):
    # A UID that reads as its contact's uid only once decoded, and one after
    # another uid attribute, as a card given a new UID is written.
    f.put("quoted.vcf", b"BEGIN:VCARD\r\nVERSION:2.1\r\nUID;ENCODING=QUOTED-PRINTABLE:ab=3D\r\n"
                        b"FN:Other Card\r\nN:Card;Other;;;\r\nEND:VCARD\r\n")
    f.put("second.vcf", b'BEGIN:VCARD\r\nVERSION:3.0\r\nX-CONTACTS;NAME="uid":first-uid\r\n'
                        b"UID:second-uid\r\nFN:Two Card\r\nN:Card;Two;;;\r\nEND:VCARD\r\n")
    status, err = f.push(contacts_file(contact("Quoted", "Uid", "1", ("uid", "ab=")),
                                       contact("Second", "Uid", "2", ("uid", "second-uid"))))
    check(status == 1 and "vdir: 0 kept, 2 added, 0 removed, 2 not in the list" in err, err)
    for name, (data, _, _) in f.cards().items():
        if name not in ("quoted.vcf", "second.vcf"):
            uid = uid_of(data)
            check(uid == "urn:uuid:" + name[:-4], f"a card's UID is taken: {name} {uid}")


CASES = [new_cards_and_a_second_push, kept_in_the_cards, equal_contacts_take_one_card_each,
         uid_rules, prune_only_recorded_unchanged_cards, pull_order_and_what_is_no_card,
         a_failure_stops_at_its_card, command_line, cards_in_any_encoding,
         new_cards_in_the_version_asked, uid_that_needs_quoting, uids_of_cards_are_taken]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--convert", required=True)
    args = parser.parse_args()
    run_cases(CASES, "vdir-", lambda case, root: Folder(os.path.abspath(args.convert), root))


if __name__ == "__main__":
    main()
