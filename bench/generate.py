#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes contacts files for the benchmark, byte for byte as the save command
writes them.

A file of N contacts comes in two variants from one seed:

  shuffled  the contacts in random order, as a hand-kept or exported file
            would hold them;
  sorted    the same contacts in the program's list order, which is exactly
            the file the program saves after loading the shuffled variant.

Loading places a file's contacts in last-name order, those of one last name in
the file's order. The saved order is therefore: by last name (strcmp, byte
order), and within one last name the shuffled file's order.

Names are letters only and at most 24 characters, phone numbers at most 19
digits, attribute names letters only and never one of the fixed element
names. Last names are drawn with a strong skew from a pool about a tenth the
size of the file, so many contacts share one; each contact has 0 to 5
attributes. The same seed and size give the same bytes on every machine.

Usage: generate.py --count N --seed S --shuffled FILE --sorted FILE
"""

import argparse
import random
import sys

SYLLABLES = (
    "ba be bi bo bu ca ce ci co cu da de di do du fa fe fi fo ga ge gi go ha he hi ho "
    "ja jo ka ke ki ko la le li lo lu ma me mi mo mu na ne ni no nu pa pe pi po ra re "
    "ri ro ru sa se si so su ta te ti to tu va ve vi vo wa we wi ya yo za ze zi zo "
    "bar ber dan den fer gan han ker lan len mar mer nor par ren san sen ton ver win"
).split()

ATTRIBUTE_NAMES = (
    "email company title department office city country mobile fax website "
    "birthday nickname manager assistant street zip region notes"
).split()

FIXED_NAMES = {"lastname", "firstname", "phone", "contact"}

MAX_NAME = 24
MAX_PHONE = 19
MAX_ATTRIBUTES = 5


def make_name(rng, low, high):
    """A capitalised name of `low` to `high` syllables, letters only, at most 24."""
    text = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(low, high)))
    return text[:MAX_NAME].capitalize()


def make_pool(rng, size, low, high):
    pool = set()
    while len(pool) < size:
        pool.add(make_name(rng, low, high))
    return sorted(pool)  # sorted first so that the shuffle alone decides the order


def make_value(rng):
    letters = "abcdefghijklmnopqrstuvwxyz"
    alphabet = letters + letters.upper() + "0123456789"
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(3, 18)))


def make_contacts(count, seed):
    rng = random.Random(seed)
    last_pool = make_pool(rng, max(50, count // 10), 2, 4)
    rng.shuffle(last_pool)
    first_pool = make_pool(rng, 3000, 1, 3)
    contacts = []
    for _ in range(count):
        # A squared uniform draw: the first names of the pool are far more
        # common than the last ones, as in a real directory.
        last = last_pool[int(len(last_pool) * rng.random() ** 2)]
        first = rng.choice(first_pool)
        phone = str(rng.randint(10**6, 10 ** rng.randint(7, MAX_PHONE) - 1))
        names = rng.sample(ATTRIBUTE_NAMES, rng.randint(0, MAX_ATTRIBUTES))
        attributes = [(name, make_value(rng)) for name in names]
        contacts.append((last, first, phone, attributes))
    return contacts


def check(contacts):
    for last, first, phone, attributes in contacts:
        assert last.isalpha() and len(last) <= MAX_NAME, last
        assert first.isalpha() and len(first) <= MAX_NAME, first
        assert phone.isdigit() and len(phone) <= MAX_PHONE, phone
        assert len(attributes) <= MAX_ATTRIBUTES
        for name, value in attributes:
            assert name.isalpha() and name not in FIXED_NAMES, name
            assert value.isalnum() and len(value) <= MAX_NAME, value


def render(contact):
    last, first, phone, attributes = contact
    parts = [
        "\t<contact>\n",
        "\t\t<lastname>%s</lastname>\n" % last,
        "\t\t<firstname>%s</firstname>\n" % first,
        "\t\t<phone>%s</phone>\n" % phone,
    ]
    for name, value in attributes:
        parts.append("\t\t<%s>%s</%s>\n" % (name, value, name))
    parts.append("\t</contact>\n")
    return "".join(parts)


def write(path, contacts):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("<contacts>\n")
        chunk = 10000
        for start in range(0, len(contacts), chunk):
            out.write("".join(render(c) for c in contacts[start : start + chunk]))
        out.write("</contacts>\n")


def list_order(contacts):
    """The order the program's list holds these contacts in once loaded."""
    return sorted(contacts, key=lambda contact: contact[0].encode("ascii"))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, required=True, help="number of contacts")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--shuffled", help="where to write the shuffled variant")
    parser.add_argument("--sorted", help="where to write the sorted (saved) variant")
    args = parser.parse_args(argv)
    if args.count < 0:
        parser.error("--count must not be negative")
    if not args.shuffled and not args.sorted:
        parser.error("give --shuffled, --sorted or both")
    contacts = make_contacts(args.count, args.seed)
    check(contacts)
    if args.shuffled:
        write(args.shuffled, contacts)
    if args.sorted:
        write(args.sorted, list_order(contacts))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
