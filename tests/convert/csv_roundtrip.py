#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Round trips of generated contact lists through the CSV that Google
Contacts and Outlook import:

  contacts -> google-csv -> contacts   any list: what has no column of its
                                       own goes to a custom field;
  contacts -> outlook-csv -> contacts  lists whose attributes fit Outlook's
                                       columns and its four user fields;

each gives back the same contacts and values (every contact's attributes as
a multiset: reading puts them in its own order; empty values gone), with
status 0. Every CSV written (these two and the plain CSV) is parsed by
Python's csv module, which must find rows as wide as the header and the
contacts' texts in their cells (a phone's type in the label of the phone's
group). Each list comes from a fixed seed, printed on failure; the figures
are printed at the end.

Usage: csv_roundtrip.py --convert PATH
"""

import argparse
import collections
import csv
import io
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contact_lists  # noqa: E402

SEEDS = range(1, 31)
BIG_SEED = 1000
BIG_COUNT = 2000

# Outlook's columns: how many attributes of each name fit, and values the
# reader passes over there (which therefore go to a user field).
OUTLOOK_FIT = {
    b"prefix": 1, b"middle name": 1, b"suffix": 1, b"org": 1, b"title": 1,
    b"address home": 1, b"address work": 1, b"address": 1, b"tel": 1, b"tel cell": 1,
    b"tel work": 2, b"tel home": 2, b"tel fax": 1, b"tel home,fax": 1, b"tel work,fax": 1,
    b"tel pager": 1, b"tel car": 1, b"tel main": 1, b"email": 3, b"anniversary": 1,
    b"birthday": 1, b"categories": 1, b"gender": 1, b"lang": 1, b"note": 1, b"url": 1,
    b"related spouse": 1, b"Hobby": 1, b"Initials": 1,
}
OUTLOOK_OTHERS = [b"phone type", b"nickname", b"x y", b"email work", b"Name"]
PASSED_OVER = {b"0/0/00", b"Unspecified", b"Normal", b"False"}
# The phone's group is marked "* " and its label shows the phone's type, as
# Google names the types it knows; any other type is shown as it is.
GOOGLE_TYPES = {
    "Mobile": "cell", "Work Mobile": "work,cell", "Home Fax": "home,fax", "Work Fax": "work,fax",
    "Other Fax": "fax", "Home Page": "homepage", "Home": "home", "Work": "work", "Main": "main",
    "Pager": "pager",
}
USER_FIELDS = 4


def run(args, cwd):
    return subprocess.run(args, cwd=cwd, capture_output=True, timeout=120)


def outlook_list(seed, count):
    """Contacts whose attributes fit Outlook's columns (and, for a contact
    without a phone, whose tels fit its user fields)."""
    rng = random.Random(seed)
    pool = [p for p in contact_lists.byte_pool(rng, portable=False) if p not in (b"<", b"\0")]
    contacts = []
    for _ in range(count):
        def text(limit):
            return contact_lists.draw_text(rng, pool, limit)
        attributes = []
        room = dict(OUTLOOK_FIT)
        users = rng.randint(0, USER_FIELDS)
        for _ in range(rng.randint(0, 20)):
            name = rng.choice(list(room))
            value = text(contact_lists.TEXT_LIMIT)
            if room[name] > 0 and value and value not in PASSED_OVER:
                room[name] -= 1
                attributes.append((name, value))
        for _ in range(users):
            name = rng.choice(OUTLOOK_OTHERS)
            if name == b"email work" and room[b"email"] > 0:
                continue  # it would go to an e-mail column, without its type
            value = text(contact_lists.TEXT_LIMIT)
            if value:
                attributes.append((name, value))
        phone = text(contact_lists.PHONE_LIMIT)
        tels = sum(1 for n, _ in attributes if n.startswith(b"tel"))
        if not phone and tels + users > USER_FIELDS:
            phone = b"1"
        rng.shuffle(attributes)
        contacts.append((text(contact_lists.TEXT_LIMIT), text(contact_lists.TEXT_LIMIT), phone,
                         attributes))
    return contacts


def as_multisets(contacts):
    return [(last, first, phone, sorted((n, v) for n, v in attributes if v))
            for last, first, phone, attributes in contacts]


class Trips:
    def __init__(self, program, work):
        self.program = program
        self.work = work
        self.failures = []
        self.figures = collections.Counter()

    def fail(self, seed, what):
        self.failures.append("seed %s: %s" % (seed, what))

    def path(self, name):
        return os.path.join(self.work, name)

    def convert(self, seed, *args):
        result = run([self.program, *args], self.work)
        if result.returncode != 0:
            self.fail(seed, "%s: status %d, %r" % (" ".join(args), result.returncode,
                                                    result.stderr[-300:]))
        return result.returncode == 0

    def parsed(self, seed, name, contacts, to):
        """Python's csv reads the file: rows as wide as the header, holding
        the contacts' texts."""
        with open(self.path(name), "rb") as data:
            text = data.read().decode("latin-1")  # one character per byte
        rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
        header, rows = rows[0], rows[1:]
        if len(rows) != len(contacts) or any(len(row) != len(header) for row in rows):
            self.fail(seed, "%s: Python's csv finds other rows" % to)
            return
        for row, (last, first, phone, attributes) in zip(rows, contacts):
            expected = collections.Counter(t.decode("latin-1") for t in
                                           [last, first, phone] + [v for _, v in attributes] if t)
            found = collections.Counter()
            for title, cell in zip(header, row):
                if title.startswith("Phone ") and title.endswith(" - Label") and \
                        cell.startswith("* ") and cell != "* ":
                    found[GOOGLE_TYPES.get(cell[2:], cell[2:])] += 1
                    continue
                if not cell or title.endswith(" - Label"):
                    continue
                if title == "Labels":
                    found.update(cell.split(" ::: "))
                elif title.startswith("User "):
                    found[cell.split(": ", 1)[1]] += 1
                else:
                    found[cell] += 1
            self.figures["cells"] += sum(found.values())
            if found != expected:
                self.fail(seed, "%s: Python's csv finds %r, not %r" % (to, found - expected,
                                                                       expected - found))
                return

    def trip(self, seed, contacts, to):
        with open(self.path("list.xml"), "wb") as out:
            out.write(contact_lists.render(contacts))
        self.figures[to + " lists"] += 1
        self.figures["contacts"] += len(contacts)
        if not self.convert(seed, "--to", to, "list.xml", "list.csv"):
            return
        self.parsed(seed, "list.csv", contacts, to)
        if to == "csv" or not self.convert(seed, "list.csv", "back.xml"):
            return
        with open(self.path("back.xml"), "rb") as data:
            back = contact_lists.parse(data.read())
        if as_multisets(back) != as_multisets(contacts):
            for was, got in zip(as_multisets(contacts), as_multisets(back)):
                if was != got:
                    lost = collections.Counter(was[3]) - collections.Counter(got[3])
                    new = collections.Counter(got[3]) - collections.Counter(was[3])
                    self.fail(seed, "%s gives back %r (fields %r), not %r (fields %r)" % (
                        to, sorted(new), got[:3], sorted(lost), was[:3]))
                    break

    def run_all(self):
        for seed in SEEDS:
            general = contact_lists.make_list(seed, 1 + seed * 3)
            self.trip(seed, general, "csv")
            self.trip(seed, general, "google-csv")
            self.trip(seed, outlook_list(seed, 1 + seed * 3), "outlook-csv")
        self.trip(BIG_SEED, contact_lists.make_list(BIG_SEED, BIG_COUNT), "google-csv")
        self.trip(BIG_SEED, outlook_list(BIG_SEED, BIG_COUNT), "outlook-csv")
        self.trip(0, [], "google-csv")
        self.trip(0, [], "outlook-csv")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--convert", required=True)
    program = os.path.abspath(parser.parse_args(argv).convert)
    with tempfile.TemporaryDirectory() as work:
        trips = Trips(program, work)
        trips.run_all()
    print("csv round trips: %s" % ", ".join("%d %s" % (n, what)
                                            for what, n in sorted(trips.figures.items())))
    for failure in trips.failures[:20]:
        print("FAIL", failure)
    return 1 if trips.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
