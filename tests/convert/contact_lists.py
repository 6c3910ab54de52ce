# SPDX-License-Identifier: GPL-3.0-or-later
"""Generated contact lists for the converter's tests: texts drawn from every
byte class the contacts file carries, at every length up to its limits,
attribute names that read back (the mapped vCard names among them), 0 to 25
attributes and many equal last names; rendered byte for byte as the save
writes them, and parsed back from a written contacts file."""

import random

TEXT_LIMIT = 25
PHONE_LIMIT = 19
NAME_LIMIT = 24
MAX_ATTRIBUTES = 25
FIXED = (b"lastname", b"firstname", b"phone")

# Names the vCard writer maps onto properties of their own, names close to
# them that it must not map, and names that are simply unusual.
SPECIAL_NAMES = [
    b"email", b"address", b"org", b"title", b"birthday", b"note", b"url", b"nickname",
    b"tel", b"tel work", b"tel cell", b"tel pref", b"tel Work", b"tel ", b"tel  home",
    b"x-contacts", b"fn", b"n", b"Email", b"contact", b"contacts", b"a<b", b"^caret\"quote",
    b"semi;colon:comma,", b"line\nbreak", b"cr\rname",
    b"prefix", b"middle name", b"suffix", b"phone type", b"email work", b"tel home,fax",
    b"address home", b"url homepage", b"gender", b"GENDER", b"bday", b"adr", b"categories",
    b"anniversary", b"kind", b"photo", b"version", b"prodid", b"email pref", b"lang x",
]


def utf8_characters(rng, count):
    chars = []
    for _ in range(count):
        plane = rng.choice([(0x80, 0x7FF), (0x800, 0xD7FF), (0xE000, 0xFFFD), (0x10000, 0x10FFFF)])
        chars.append(chr(rng.randint(*plane)).encode("utf-8"))
    return chars


def byte_pool(rng, portable, utf8=True):
    """Byte pieces to draw from; `portable` keeps to what other readers take
    without question (printable ASCII, tab, LF and UTF-8); without `utf8`
    single bytes 0x80 to 0xff come in too, which are no UTF-8."""
    printable = [bytes([b]) for b in range(0x20, 0x7F) if b != ord("<")]
    pool = printable * 3 + [b"\t", b"\n", b",", b";", b"\\", b"\"", b"^", b":"] * 4
    pool += utf8_characters(rng, 40)
    if not portable:
        pool += [bytes([b]) for b in range(0x01, 0x20)] + [b"\r"] * 4
    if not portable and not utf8:
        pool += [bytes([b]) for b in range(0x80, 0x100)]
    return pool


def draw_length(rng, limit):
    return rng.choice([0, 1, limit, limit - 1, rng.randint(0, limit), rng.randint(0, limit)])


def draw_text(rng, pool, limit, portable=False):
    length = draw_length(rng, limit)
    # Now and then a text begins as a tel: URI would, which a TEL's reader takes off.
    text = rng.choice([b"tel:", b"TEL:"]) if rng.random() < 0.03 and length >= 4 else b""
    while True:
        piece = rng.choice(pool)
        if len(text) + len(piece) > length:
            break
        text += piece
    if portable:
        text = text.strip(b" \t")  # some readers drop blanks at the end of a folded line
    return text


def draw_name(rng, pool, portable=False):
    if rng.random() < 0.35:
        name = rng.choice(SPECIAL_NAMES)
        if not portable or all(32 <= b < 127 and b not in b"\r\n" for b in name):
            return name
    while True:
        name = draw_text(rng, pool, NAME_LIMIT, portable).replace(b">", b"")
        if name and not name.startswith(b"/") and name not in FIXED:
            return name


def make_list(seed, count, portable=False, canonical=False, utf8=True):
    """A list of (last, first, phone, [(name, value)]). `canonical` orders
    every contact's attributes by one order of names, with no empty value:
    the lists whose CSV reads back byte for byte."""
    rng = random.Random(seed)
    pool = byte_pool(rng, portable, utf8)
    last_names = [draw_text(rng, pool, TEXT_LIMIT, portable) for _ in range(max(3, count // 4))]
    name_order = list(dict.fromkeys(draw_name(rng, pool, portable) for _ in range(12)))
    contacts = []
    if canonical and count > 0:
        # The first contact holds every name once, so that the header's order
        # (the order of first appearance) is name_order.
        values = [draw_text(rng, pool, TEXT_LIMIT, portable) or b"v" for _ in name_order]
        contacts.append((b"First", b"", b"", list(zip(name_order, values))[:MAX_ATTRIBUTES]))
        count -= 1
    for _ in range(count):
        last = rng.choice(last_names)
        first = draw_text(rng, pool, TEXT_LIMIT, portable)
        phone = draw_text(rng, pool, PHONE_LIMIT, portable)
        size = rng.choice([0, 0, 1, 2, 3, 5, 8, MAX_ATTRIBUTES, rng.randint(0, MAX_ATTRIBUTES)])
        if canonical:
            names = sorted((rng.choice(name_order) for _ in range(size)), key=name_order.index)
        else:
            names = [rng.choice(name_order) if rng.random() < 0.6 else draw_name(rng, pool, portable)
                     for _ in range(size)]
        attributes = []
        for name in names:
            value = draw_text(rng, pool, TEXT_LIMIT, portable)
            while canonical and not value:
                value = draw_text(rng, pool, TEXT_LIMIT, portable)
            attributes.append((name, value))
        contacts.append((last, first, phone, attributes))
    return contacts


def is_utf8(contacts):
    """Whether every text of a list is UTF-8."""
    try:
        for last, first, phone, attributes in contacts:
            for text in [last, first, phone] + [t for pair in attributes for t in pair]:
                text.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return True


def render(contacts):
    parts = [b"<contacts>\n"]
    for last, first, phone, attributes in contacts:
        parts.append(b"\t<contact>\n")
        for name, value in ((b"lastname", last), (b"firstname", first), (b"phone", phone)):
            parts.append(b"\t\t<%s>%s</%s>\n" % (name, value, name))
        for name, value in attributes:
            parts.append(b"\t\t<%s>%s</%s>\n" % (name, value, name))
        parts.append(b"\t</contact>\n")
    parts.append(b"</contacts>\n")
    return b"".join(parts)


def parse(data):
    """The contacts of a file as the writer writes it (every text free of '<')."""
    assert data.startswith(b"<contacts>\n") and data.endswith(b"</contacts>\n"), data[:40]
    contacts = []
    at = len(b"<contacts>\n")
    while data.startswith(b"\t<contact>\n", at):
        at += len(b"\t<contact>\n")
        fields = []
        while data.startswith(b"\t\t<", at):
            at += 3
            close = data.index(b">", at)
            name = data[at:close]
            end = data.index(b"<", close)
            value = data[close + 1:end]
            tail = b"</" + name + b">\n"
            assert data.startswith(tail, end), (name, data[end:end + 40])
            at = end + len(tail)
            fields.append((name, value))
        assert data.startswith(b"\t</contact>\n", at)
        at += len(b"\t</contact>\n")
        assert [n for n, _ in fields[:3]] == list(FIXED)
        contacts.append((fields[0][1], fields[1][1], fields[2][1], fields[3:]))
    assert data[at:] == b"</contacts>\n"
    return contacts


def csv_order(contacts):
    """The contacts as CSV gives them back: each contact's attributes in the
    header's column order (names by first appearance, then occurrence), with
    the empty values gone."""
    order = {}
    for _, _, _, attributes in contacts:
        for name, _ in attributes:
            order.setdefault(name, len(order))
    result = []
    for last, first, phone, attributes in contacts:
        seen = {}
        keyed = []
        for name, value in attributes:
            keyed.append(((order[name], seen.get(name, 0)), name, value))
            seen[name] = seen.get(name, 0) + 1
        kept = [(name, value) for _, name, value in sorted(keyed) if value]
        result.append((last, first, phone, kept))
    return result
