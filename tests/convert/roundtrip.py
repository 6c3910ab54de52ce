#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Round trips of generated contact lists through contacts-convert:

  contacts -> vCard -> contacts   gives back the same file, byte for byte,
                                  through vCard 4.0, 3.0 and 2.1, for every
                                  list whose texts are UTF-8; a list with
                                  other bytes is read as windows-1252,
                                  reported, and written as valid UTF-8;
  contacts -> CSV -> contacts     gives back the same contacts and values
                                  (attributes in the header's order, empty
                                  values gone), and the same bytes when the
                                  list already has that form;

every vCard is folded as its version folds it (also a list of folded lines
that the writer's blocks end in), and every file written loads in `contacts`
with "Contacts loaded successfully.". The lists come from this folder's
generator of contacts files (every byte a file carries, texts of 25 bytes)
and, through `contacts` itself, from the console sessions of the save/load
round-trip property test (tests/scripts/roundtrip_property.py), whose saved
files must convert the same way. Each list comes from a fixed seed, printed
on failure so that the failure replays; the figures of the run are printed at
the end.

Usage: roundtrip.py --convert PATH --contacts PATH
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
import contact_lists  # noqa: E402
import roundtrip_property  # noqa: E402

SESSIONS = 40
SESSION_SEED = 20261224

SEEDS = range(1, 41)
BIG_SEED = 1000
BIG_COUNT = 3000
BLOCK_ENDS_COUNT = 20000  # about 2.5 MB of cards: some 40 blocks of the writer
VERSIONS = ["4.0", "3.0", "2.1"]
NOT_UTF8 = b"contacts-convert: list.xml: not UTF-8, read as windows-1252\n"


def run(args, cwd, stdin=None):
    return subprocess.run(args, cwd=cwd, input=stdin, capture_output=True, timeout=120)


class RoundTrips:
    def __init__(self, convert, contacts, work):
        self.convert = convert
        self.contacts = contacts
        self.work = work
        self.failures = []
        self.figures = {"lists": 0, "contacts": 0, "bytes": 0}

    def fail(self, seed, what):
        self.failures.append("seed %s: %s" % (seed, what))

    def converted(self, seed, source, target, *options):
        result = run([self.convert, *options, source, target], self.work)
        if result.returncode != 0:
            self.fail(seed, "%s -> %s: status %d, stderr %r" % (source, target, result.returncode,
                                                                 result.stderr[-300:]))
            return False
        return True

    def read(self, name):
        with open(os.path.join(self.work, name), "rb") as data:
            return data.read()

    def loads_in_contacts(self, seed, name):
        result = run([self.contacts], self.work, stdin=b"l\n" + name.encode() + b"\nq\n")
        if b"Contacts loaded successfully." not in result.stdout:
            self.fail(seed, "%s does not load in contacts: %r" % (name, result.stdout[-300:]))

    def check_list(self, seed, contacts, canonical):
        if not contact_lists.is_utf8(contacts):
            self.check_not_utf8(seed, contacts)
            return
        original = contact_lists.render(contacts)
        with open(os.path.join(self.work, "list.xml"), "wb") as out:
            out.write(original)  # the same bytes as a saved file's
        self.figures["lists"] += 1
        self.figures["contacts"] += len(contacts)
        self.figures["bytes"] += len(original)
        for version in VERSIONS:
            if not self.converted(seed, "list.xml", "list.vcf", "--vcard-version", version):
                continue
            self.check_folding(seed, version, self.read("list.vcf"))
            if self.converted(seed, "list.vcf", "back.xml"):
                if self.read("back.xml") != original:
                    self.fail(seed, "contacts -> vCard %s -> contacts differs" % version)
                self.loads_in_contacts(seed, "back.xml")
        if self.converted(seed, "list.xml", "list.csv") and self.converted(seed, "list.csv",
                                                                          "csv.xml"):
            back = self.read("csv.xml")
            if contact_lists.parse(back) != contact_lists.csv_order(contacts):
                self.fail(seed, "contacts -> CSV -> contacts gives other contacts")
            if canonical and back != original:
                self.fail(seed, "contacts -> CSV -> contacts differs for a list in header order")
            self.loads_in_contacts(seed, "csv.xml")

    def check_folding(self, seed, version, cards):
        """4.0 and 3.0 lines are folded as late as 75 octets allow without splitting a
        character, but for a quoted-printable value's; 2.1 lines are never folded. A list of
        many cards checks it wherever the writer's blocks end."""
        lines = cards.split(b"\r\n")
        for number, line in enumerate(lines[:-1]):
            following = lines[number + 1]
            folded = following.startswith(b" ")
            if version == "2.1":
                if folded:
                    self.fail(seed, "vCard 2.1 line %d is folded" % (number + 2))
                continue
            if b"ENCODING=QUOTED-PRINTABLE:" in line:
                continue  # a quoted-printable value is kept on one line
            if len(line) > 75:
                self.fail(seed, "vCard %s line %d has %d octets" % (version, number + 1, len(line)))
            if folded:
                rest = following[1:].decode("utf-8", "replace")
                first = rest[0].encode("utf-8") if rest else b""
                if len(line) + len(first) <= 75:
                    self.fail(seed, "vCard %s line %d is folded before 75 octets" %
                              (version, number + 1))
                try:
                    line.decode("utf-8")
                except UnicodeDecodeError:
                    self.fail(seed, "vCard %s line %d ends inside a character" %
                              (version, number + 1))

    def check_block_ends(self):
        """A list of cards that each hold a line folded once or twice, of every length of
        escaped name and of ASCII and two-byte values, long enough that the writer's blocks
        end at many places in such lines; each version keeps its folding."""
        values = [b"," * 25, "\u00e9".encode() * 12 + b"x", b"a" * 25]
        contacts = [(b"Lee", b"", b"", [(b'"' * (i % 24) + b"n", values[i % 3])])
                    for i in range(BLOCK_ENDS_COUNT)]
        with open(os.path.join(self.work, "list.xml"), "wb") as out:
            out.write(contact_lists.render(contacts))
        for version in VERSIONS:
            if self.converted("block ends", "list.xml", "list.vcf", "--vcard-version", version):
                self.check_folding("block ends", version, self.read("list.vcf"))

    def check_not_utf8(self, seed, contacts):
        """A list with bytes that are no UTF-8: reported once, written as UTF-8."""
        with open(os.path.join(self.work, "list.xml"), "wb") as out:
            out.write(contact_lists.render(contacts))
        for version in VERSIONS:
            result = run([self.convert, "--vcard-version", version, "list.xml", "list.vcf"],
                         self.work)
            if result.returncode != 1 or not result.stderr.startswith(NOT_UTF8) or \
                    result.stderr.count(NOT_UTF8) != 1:
                self.fail(seed, "a list not UTF-8 as vCard %s: status %d, %r" % (
                    version, result.returncode, result.stderr[:200]))
            try:
                self.read("list.vcf").decode("utf-8")
            except UnicodeDecodeError as error:
                self.fail(seed, "vCard %s written from a list not UTF-8: %s" % (version, error))

    def check_standard_streams(self):
        """The same round trip through '-' on both sides."""
        original = contact_lists.render(contact_lists.make_list(7, 30))
        vcard = run([self.convert, "--from", "contacts", "--to", "vcard", "-", "-"], self.work,
                    stdin=original)
        back = run([self.convert, "--from", "vcard", "--to", "contacts", "-", "-"], self.work,
                   stdin=vcard.stdout)
        if vcard.returncode != 0 or back.returncode != 0 or back.stdout != original:
            self.fail(7, "the round trip through standard input and output differs")

    def check_saved_sessions(self):
        """Lists typed at the console and saved by `contacts`, then converted."""
        for number in range(SESSIONS):
            rng = random.Random("%d:%d" % (SESSION_SEED, number))
            keys, _, name, typed = roundtrip_property.draw_session(rng, set())
            keys = keys[:keys.rindex(b"D\nV\n")] + b"V\nsaved.xml\nQ\n"
            run([self.contacts], self.work, stdin=keys)
            path = os.path.join(self.work, "saved.xml")
            if not os.path.exists(path):
                self.fail("session %d" % number, "contacts saved no file")
                continue
            saved = self.read("saved.xml")
            contacts = contact_lists.parse(saved)
            if contact_lists.render(contacts) != saved:
                self.fail("session %d" % number, "the saved file is not as the writer writes")
            os.remove(path)
            self.check_list("session %d" % number, contacts, canonical=False)

    def run_all(self):
        for seed in SEEDS:
            self.check_list(seed, contact_lists.make_list(seed, 1 + seed * 3), canonical=False)
            self.check_list(seed, contact_lists.make_list(seed, 1 + seed * 2, canonical=True),
                            canonical=True)
        self.check_list(BIG_SEED, contact_lists.make_list(BIG_SEED, BIG_COUNT), canonical=False)
        self.check_list(0, [], canonical=True)
        for seed in SEEDS[:5]:
            self.check_not_utf8(seed, contact_lists.make_list(seed, 20, utf8=False))
        self.check_saved_sessions()
        self.check_standard_streams()
        self.check_block_ends()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--convert", required=True)
    parser.add_argument("--contacts", required=True)
    args = parser.parse_args(argv)
    with tempfile.TemporaryDirectory() as work:
        trips = RoundTrips(os.path.abspath(args.convert), os.path.abspath(args.contacts), work)
        trips.run_all()
    print("round trips: %(lists)d lists, %(contacts)d contacts, %(bytes)d bytes of contacts files"
          % trips.figures)
    for failure in trips.failures:
        print("FAIL", failure)
    return 1 if trips.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
