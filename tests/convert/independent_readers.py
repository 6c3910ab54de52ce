#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads what contacts-convert writes with readers that owe it nothing:
every vCard with vobject (Debian's python3-vobject, so this script runs under
the system's /usr/bin/python3), every CSV with Python's csv module. Over
generated lists, each card must give the contact's N, FN, the preferred TEL
and one property per attribute (in order among the properties of one name,
which is the order vobject keeps); each CSV the header and the cells
the contact's fields and attributes fill.

The vCard lists keep to texts that any reader takes as written: printable
ASCII, tabs, line breaks and UTF-8, no blanks at a text's ends (vobject drops
blanks at the end of a physical line, and with them those at a fold). The CSV
lists use every byte the contacts file can carry.

Usage: /usr/bin/python3 independent_readers.py --convert PATH
"""

import argparse
import csv
import io
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contact_lists  # noqa: E402

try:
    import vobject
except ImportError:
    print("skipped: Python's vobject is missing (apt-get install python3-vobject; "
          "run this with /usr/bin/python3)")
    sys.exit(77)  # reported as skipped

SEEDS = range(1, 31)

VERSIONS = ["4.0", "3.0", "2.1"]
ALL, MODERN, NEWEST = {"4.0", "3.0", "2.1"}, {"4.0", "3.0"}, {"4.0"}
# The vocabulary's names and RFC 6350's, each with its property and the
# versions that have it, written out here apart from the converter's table.
PROPERTIES = {
    "email": ("EMAIL", ALL), "tel": ("TEL", ALL), "address": ("ADR", ALL), "adr": ("ADR", ALL),
    "url": ("URL", ALL), "org": ("ORG", ALL), "title": ("TITLE", ALL),
    "birthday": ("BDAY", ALL), "bday": ("BDAY", ALL), "note": ("NOTE", ALL),
    "nickname": ("NICKNAME", MODERN), "source": ("SOURCE", MODERN),
    "anniversary": ("ANNIVERSARY", NEWEST), "gender": ("GENDER", NEWEST),
    "impp": ("IMPP", MODERN), "lang": ("LANG", NEWEST), "tz": ("TZ", ALL), "geo": ("GEO", ALL),
    "role": ("ROLE", ALL), "related": ("RELATED", NEWEST), "categories": ("CATEGORIES", MODERN),
    "uid": ("UID", ALL), "fburl": ("FBURL", MODERN), "caladruri": ("CALADRURI", MODERN),
    "caluri": ("CALURI", MODERN),
}
READ_AS = {"ADR": "address", "BDAY": "birthday"}
PARTS = ["prefix", "middle name", "suffix"]


def is_type_list(types):
    items = types.split(",")
    return all(item and item != "pref" and all(c in "abcdefghijklmnopqrstuvwxyz0123456789-"
                                               for c in item) for item in items)


def split_name(name):
    kind, blank, types = name.partition(" ")
    if blank and kind and is_type_list(types):
        return kind, types
    return name, None


def folded(attributes):
    """N's other parts and the phone's types, when they stand first; the rest."""
    parts = {}
    at = 0
    for part in PARTS:
        if at < len(attributes) and attributes[at][0] == part and attributes[at][1]:
            parts[part] = attributes[at][1]
            at += 1
    phone_type = None
    if at < len(attributes) and attributes[at][0] == "phone type" and \
            is_type_list(attributes[at][1]):
        phone_type = attributes[at][1]
        at += 1
    return parts, phone_type, attributes[at:]


def uncaret(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "^" and i + 1 < len(text) and text[i + 1] in "^n'r":
            out.append({"^": "^", "n": "\n", "'": '"', "r": "\r"}[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def expected_properties(attributes, version):
    """(property, (types, exact name) or NAME, value) per attribute, as written."""
    expected = []
    for name, value in attributes:
        kind, types = split_name(name)
        known = PROPERTIES.get(kind.lower())
        if known and version in known[1]:
            read_as = READ_AS.get(known[0], known[0].lower())
            expected.append((known[0], (types, None if kind == read_as else kind), value))
        else:
            expected.append(("X-CONTACTS", name, value))
    return expected


def joined(value):
    return ",".join(value) if isinstance(value, list) else value


def property_value(child):
    if child.name == "TEL" and child.value[:4].lower() == "tel:":
        return child.value[4:]  # a tel: URI's scheme; the writer doubles one that is text
    if child.name == "ADR":
        return child.value.street
    if child.name == "ORG":
        if isinstance(child.value, list):
            return ";".join(joined(part) for part in child.value)
        return child.value
    return joined(child.value)


def types_of(child):
    types = [t.lower() for value in child.params.get("TYPE", []) for t in value.split(",")]
    single = [t.lower() for t in getattr(child, "singletonparams", [])]
    return [t for t in types if t != "pref"], "pref" in types + single or "PREF" in child.params


def card_faults(card, contact, version):
    last, first, phone, attributes = contact
    parts, phone_type, rest = folded(attributes)
    faults = []
    name = card.n.value
    if (name.family, name.given, joined(name.additional), joined(name.prefix),
            joined(name.suffix)) != (last, first, parts.get("middle name", ""),
                                     parts.get("prefix", ""), parts.get("suffix", "")):
        faults.append("N %r" % card.n.value)
    if card.fn.value != " ".join(t for t in (first, last) if t):
        faults.append("FN %r" % card.fn.value)
    children = [c for c in card.getChildren() if c.name not in ("VERSION", "FN", "N")]
    main = children and children[0].name == "TEL" and (
        children[0].params.get("PREF") == ["1"] or types_of(children[0])[1])
    if main:
        tel = children.pop(0)
        if property_value(tel) != phone:
            faults.append("the preferred TEL is not the phone")
        if (",".join(types_of(tel)[0]) or None) != phone_type:
            faults.append("the phone's TYPE %r, expected %r" % (tel.params, phone_type))
    elif phone or phone_type:
        faults.append("no preferred TEL for the phone")
    got = []
    for child in children:
        if child.name == "X-CONTACTS":
            got.append((child.name, uncaret(child.params["NAME"][0]), property_value(child)))
        else:
            exact = child.params.get("X-CONTACTS-NAME")
            types = ",".join(types_of(child)[0]) or None
            got.append((child.name, (types, uncaret(exact[0]) if exact else None),
                        property_value(child)))
    # vobject keeps the order of the properties of one name, not across names.
    if by_name(got) != by_name(expected_properties(rest, version)):
        faults.append("properties %r, expected %r" % (got, expected_properties(rest, version)))
    return faults


def by_name(properties):
    grouped = {}
    for name, parameter, value in properties:
        grouped.setdefault(name, []).append((parameter, value))
    return grouped


def as_text(contact):
    last, first, phone, attributes = contact
    return (last.decode(), first.decode(), phone.decode(),
            [(n.decode(), v.decode()) for n, v in attributes])


def expected_rows(contacts):
    order = {}
    for _, _, _, attributes in contacts:
        for name, _ in attributes:
            order.setdefault(name, len(order))
    most = {}
    for _, _, _, attributes in contacts:
        counts = {}
        for name, _ in attributes:
            counts[name] = counts.get(name, 0) + 1
            most[name] = max(most.get(name, 0), counts[name])
    header = [b"lastname", b"firstname", b"phone"]
    first_column = {}
    for name in sorted(order, key=order.get):
        first_column[name] = len(header)
        header += [name] * most[name]
    rows = [header]
    for last, first, phone, attributes in contacts:
        row = [last, first, phone] + [b""] * (len(header) - 3)
        seen = {}
        for name, value in attributes:
            row[first_column[name] + seen.get(name, 0)] = value
            seen[name] = seen.get(name, 0) + 1
        rows.append(row)
    return [[cell.decode("latin-1") for cell in row] for row in rows]


def convert(program, work, source, target, *options):
    result = subprocess.run([program, *options, source, target], cwd=work, capture_output=True,
                            timeout=60)
    if result.returncode != 0:
        raise AssertionError("%s -> %s: status %d %r" % (source, target, result.returncode,
                                                         result.stderr))
    with open(os.path.join(work, target), "rb") as data:
        return data.read()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--convert", required=True)
    program = os.path.abspath(parser.parse_args(argv).convert)
    failures = []
    cards = cells = 0
    with tempfile.TemporaryDirectory() as work:
        for seed in SEEDS:
            contacts = contact_lists.make_list(seed, 5 + seed * 2, portable=True)
            with open(os.path.join(work, "list.xml"), "wb") as out:
                out.write(contact_lists.render(contacts))
            for version in VERSIONS:
                text = convert(program, work, "list.xml", "list.vcf", "--vcard-version",
                               version).decode("utf-8")
                parsed = list(vobject.readComponents(text))
                if len(parsed) != len(contacts):
                    failures.append("seed %d, %s: %d cards for %d contacts" % (
                        seed, version, len(parsed), len(contacts)))
                    continue
                for index, (card, contact) in enumerate(zip(parsed, contacts)):
                    for fault in card_faults(card, as_text(contact), version):
                        failures.append("seed %d, %s, card %d: %s" % (seed, version, index + 1,
                                                                     fault))
                cards += len(parsed)

            contacts = contact_lists.make_list(seed, 5 + seed * 2)
            with open(os.path.join(work, "list.xml"), "wb") as out:
                out.write(contact_lists.render(contacts))
            data = convert(program, work, "list.xml", "list.csv").decode("latin-1")
            rows = list(csv.reader(io.StringIO(data, newline=""), strict=True))
            if rows != expected_rows(contacts):
                failures.append("seed %d: the CSV's cells differ from the contacts'" % seed)
            cells += sum(len(row) for row in rows)
    print("independent readers: %d cards read by vobject, %d CSV cells by csv" % (cards, cells))
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
