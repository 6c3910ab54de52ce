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

MAPPED = {"email": "EMAIL", "address": "ADR", "org": "ORG", "title": "TITLE",
          "birthday": "BDAY", "note": "NOTE", "url": "URL", "nickname": "NICKNAME"}


def uncaret(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "^" and i + 1 < len(text) and text[i + 1] in "^n'":
            out.append({"^": "^", "n": "\n", "'": '"'}[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def plain_tel_type(name):
    kind = name[4:]
    return (name.startswith("tel ") and kind != "pref" and kind != "" and
            all(c.islower() or c.isdigit() or c == "-" for c in kind) and kind.isascii())


def expected_properties(contact):
    """(property, TYPE or NAME parameter, value) per attribute, as written."""
    last, first, phone, attributes = contact
    expected = []
    for name, value in attributes:
        if name in MAPPED:
            expected.append((MAPPED[name], None, value))
        elif name == "tel":
            expected.append(("TEL", None, value))
        elif plain_tel_type(name):
            expected.append(("TEL", name[4:], value))
        else:
            expected.append(("X-CONTACTS", name, value))
    return expected


def property_value(child):
    if child.name == "TEL" and child.value[:4].lower() == "tel:":
        return child.value[4:]  # a tel: URI's scheme; the writer doubles one that is text
    if child.name == "ADR":
        return child.value.street
    if child.name == "ORG":
        return ";".join(child.value) if isinstance(child.value, list) else child.value
    return child.value


def card_faults(card, contact):
    last, first, phone, attributes = contact
    faults = []
    if (card.n.value.family, card.n.value.given) != (last, first):
        faults.append("N %r" % card.n.value)
    if card.fn.value != " ".join(t for t in (first, last) if t):
        faults.append("FN %r" % card.fn.value)
    children = [c for c in card.getChildren() if c.name not in ("VERSION", "FN", "N")]
    if children and children[0].name == "TEL" and children[0].params.get("PREF") == ["1"]:
        if property_value(children.pop(0)) != phone:
            faults.append("TEL;PREF=1 is not the phone")
    elif phone:
        faults.append("no TEL;PREF=1 for the phone")
    got = []
    for child in children:
        if child.name == "X-CONTACTS":
            got.append((child.name, uncaret(child.params["NAME"][0]), property_value(child)))
        elif child.name == "TEL":
            types = child.params.get("TYPE")
            got.append((child.name, types[0] if types else None, property_value(child)))
        else:
            got.append((child.name, None, property_value(child)))
    # vobject keeps the order of the properties of one name, not across names.
    if by_name(got) != by_name(expected_properties(contact)):
        faults.append("properties %r, expected %r" % (got, expected_properties(contact)))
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


def convert(program, work, source, target):
    result = subprocess.run([program, source, target], cwd=work, capture_output=True, timeout=60)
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
            text = convert(program, work, "list.xml", "list.vcf").decode("utf-8")
            parsed = list(vobject.readComponents(text))
            if len(parsed) != len(contacts):
                failures.append("seed %d: %d cards for %d contacts" % (seed, len(parsed),
                                                                      len(contacts)))
                continue
            for index, (card, contact) in enumerate(zip(parsed, contacts)):
                for fault in card_faults(card, as_text(contact)):
                    failures.append("seed %d, card %d: %s" % (seed, index + 1, fault))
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
