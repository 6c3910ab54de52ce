#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tables of small inputs for contacts-convert, one table per feature: each
vCard construct of each version, each reason a field is left out or cut,
the written forms, the command line and bad inputs (CSV's are in
csv_tables.py). Every row gives the input, the arguments, and the expected
contacts file (or output), standard error and status.

Usage: tables.py --convert PATH
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contact_lists  # noqa: E402


def C(last, first="", phone="", *attributes):
    """A contact: its texts as str (UTF-8) and its (name, value) attributes."""
    return (last.encode(), first.encode(), phone.encode(),
            [(n.encode(), v.encode()) for n, v in attributes])


def xml(*contacts):
    return contact_lists.render(list(contacts))


def summary(contacts, left_out=0, cut=0):
    return "converted %d contacts; %d fields left out, %d cut\n" % (contacts, left_out, cut)


def card(*lines, version="4.0"):
    return ("BEGIN:VCARD\r\nVERSION:%s\r\n" % version + "".join(l + "\r\n" for l in lines) +
            "END:VCARD\r\n").encode()


# (name, input bytes, expected contacts, expected stderr, status)
VCARD_READING = [
    ("4.0 names and preferred phone",
     card("FN:Ann Lee", "N:Lee;Ann;;;", "TEL;PREF=1:555"),
     [C("Lee", "Ann", "555")], summary(1), 0),
    ("folded lines, with a blank and with a tab, CRLF",
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nN:Lee;A\r\n nn;;;\r\nNOTE:one\r\n\t two\r\nEND:VCARD\r\n",
     [C("Lee", "Ann", "", ("note", "one two"))], summary(1), 0),
    ("LF line ends",
     b"BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;;;\nEMAIL:a@b.c\nEND:VCARD\n",
     [C("Lee", "Ann", "", ("email", "a@b.c"))], summary(1), 0),
    ("a byte-order mark, lower-case frame, no VERSION",
     b"\xef\xbb\xbfbegin:vcard\r\nN:Lee;Ann\r\nend:vcard\r\n", [C("Lee", "Ann")], summary(1), 0),
    ("groups are left off; a group's X-ABLabel is its property's type",
     card("N:Lee;Ann;;;", "item1.TEL:555", "item1.X-ABLabel:Office", "item2.EMAIL:a@b.c",
          "item3.X-ABLabel:alone", version="3.0"),
     [C("Lee", "Ann", "555", ("phone type", "office"), ("email", "a@b.c"),
        ("x-ablabel", "alone"))], summary(1), 0),
    ("text escapes",
     card("N:Le\\;e;A\\,nn;;;", "NOTE:a\\,b\\;c\\\\d\\ne\\Nf"),
     [C("Le;e", "A,nn", "", ("note", "a,b;c\\d\ne\nf"))], summary(1), 0),
    ("2.1 knows no \\n escape, its line breaks being quoted-printable",
     card("N:Le\\;e;Ann", "NOTE:a\\,b\\nc\\\\", version="2.1"),
     [C("Le;e", "Ann", "", ("note", "a,b\\nc\\"))], summary(1), 0),
    ("parameters quoted, with ':' and ';' inside",
     card("N:Lee;Ann;;;", 'X-CONTACTS;NAME="a:b;c":v', 'NOTE;X-P="x:y":n'),
     [C("Lee", "Ann", "", ("a:b;c", "v"), ("note", "n"))], summary(1), 0),
    ("caret escapes in X-CONTACTS's NAME",
     card("N:Lee;Ann;;;", "X-CONTACTS;NAME=\"q^'^^^nx\":v", "X-CONTACTS:plain"),
     [C("Lee", "Ann", "", ("q\"^\nx", "v"), ("x-contacts", "plain"))], summary(1), 0),
    ("2.1 quoted-printable with soft line breaks, UTF-8",
     card("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;",
          "NOTE;ENCODING=QUOTED-PRINTABLE:ab=", "cd=0D=0Aef", version="2.1"),
     [C("Müller", "Jürgen", "", ("note", "abcd\r\nef"))], summary(1), 0),
    ("2.1 bare QUOTED-PRINTABLE and CHARSET=ISO-8859-1",
     card("N;QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Fran=E7ois;Ren=E9", version="2.1"),
     [C("François", "René")], summary(1), 0),
    ("CHARSET=windows-1252 without quoted-printable",
     b"BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=windows-1252:D\x9fr;\x80\r\nEND:VCARD\r\n",
     [C("DŸr", "€")], summary(1), 0),
    ("the phone is the TEL with PREF=1",
     card("N:Lee;Ann;;;", "TEL;TYPE=home:1", "TEL;PREF=1:2", "TEL:3"),
     [C("Lee", "Ann", "2", ("tel home", "1"), ("tel", "3"))], summary(1), 0),
    ("3.0's TYPE=pref",
     card("N:Lee;Ann;;;", "TEL;TYPE=WORK:1", "TEL;TYPE=CELL;TYPE=pref:2", version="3.0"),
     [C("Lee", "Ann", "2", ("phone type", "cell"), ("tel work", "1"))], summary(1), 0),
    ("2.1's bare PREF, and bare types",
     card("N:Lee;Ann", "TEL;HOME;VOICE:1", "TEL;CELL;PREF:2", version="2.1"),
     [C("Lee", "Ann", "2", ("phone type", "cell"), ("tel home,voice", "1"))], summary(1), 0),
    ("without a preferred TEL, the first; every type in lower case, in order",
     card("N:Lee;Ann;;;", 'TEL;TYPE="Work,Voice":1', "TEL;TYPE=CELL;TYPE=VOICE:2"),
     [C("Lee", "Ann", "1", ("phone type", "work,voice"), ("tel cell,voice", "2"))],
     summary(1), 0),
    ("tel: URIs lose their tel:",
     card("N:Lee;Ann;;;", "TEL;VALUE=uri;PREF=1:tel:+1-555-0100", "TEL;VALUE=uri:TEL:+1-555-0101"),
     [C("Lee", "Ann", "+1-555-0100", ("tel", "+1-555-0101"))], summary(1), 0),
    ("no N: the last name is FN",
     card("FN:Ann Lee", "ORG:Acme"), [C("Ann Lee", "", "", ("org", "Acme"))], summary(1), 0),
    ("no N and no FN: the last name is ORG",
     card("ORG:Acme;Sales"), [C("Acme, Sales", "", "", ("org", "Acme, Sales"))], summary(1), 0),
    ("an empty N takes its name as a card without N does",
     card("FN:Ann Lee", "N:;;;;"), [C("Ann Lee")], summary(1), 0),
    ("ADR and ORG: non-empty parts joined with \", \"",
     card("N:Lee;Ann;;;", "ADR:;;1 Main St;Town;;;NZ", "ORG:Acme;;Labs"),
     [C("Lee", "Ann", "", ("address", "1 Main St, Town, NZ"), ("org", "Acme, Labs"))],
     summary(1), 0),
    ("the mapped properties, and others by their lower-case name",
     card("N:Lee;Ann;;;", "TITLE:Boss", "BDAY:--0415", "URL:http://a.b", "NICKNAME:Annie",
          "GENDER:F", "X-Custom-Thing:x", "FN:ignored"),
     [C("Lee", "Ann", "", ("title", "Boss"), ("birthday", "--0415"), ("url", "http://a.b"),
        ("nickname", "Annie"), ("gender", "F"), ("x-custom-thing", "x"))], summary(1), 0),
    ("lines outside cards and lines without ':' are passed over",
     b"junk\r\nEND:VCARD\r\n" + card("N:Lee;Ann;;;", "no colon here") + b"trailing\r\n",
     [C("Lee", "Ann")], summary(1), 0),
    ("N's other parts come first, then the phone's types",
     card("NOTE:n", "TEL;TYPE=cell:1", "N:Lee;Ann;Bo,Cy;Dr.;Jr."),
     [C("Lee", "Ann", "1", ("prefix", "Dr."), ("middle name", "Bo,Cy"), ("suffix", "Jr."),
        ("phone type", "cell"), ("note", "n"))], summary(1), 0),
    ("N's parts wherever they end in a long value, and escaped past its first bytes",
     card("N:Abcdefghijklmnop;Qrstuvwxyzab;Mid;Dr.;Jr.") +
     card("N:" + ";".join(["a" * 20, "b" * 20, "c" * 10, "d" * 5, "e" * 5])) +
     card("N:" + ";".join(["a" * 20, "b" * 20, "c" * 11, "d" * 5, "e" * 5])) +
     card("N:Lee;Ann;;;;x\\;y") + card("N:Abcdefghijklmnopq\\;r;Ann;;;"),
     [C("Abcdefghijklmnop", "Qrstuvwxyzab", "", ("prefix", "Dr."), ("middle name", "Mid"),
        ("suffix", "Jr.")),
      C("a" * 20, "b" * 20, "", ("prefix", "d" * 5), ("middle name", "c" * 10), ("suffix", "e" * 5)),
      C("a" * 20, "b" * 20, "", ("prefix", "d" * 5), ("middle name", "c" * 11), ("suffix", "e" * 5)),
      C("Lee", "Ann"), C("Abcdefghijklmnopq;r", "Ann")], summary(5), 0),
    ("a line's name, group and ':' wherever they fall in its first 16 bytes and after",
     card("N:Lee;Ann;;;", "a.b.NOTE:1", "NOTE;X-A=b.c:2", "NOTE;X-PARAMETER=abcdef:3",
          'NOTE;X-Q="a:b";X=1:4', "NOTE;X-ABCDE=f:5", "NOTE;X-ABCD=f:6", "abcdefghijklmnop.NOTE:7"),
     [C("Lee", "Ann", "", ("note", "1"), ("note", "2"), ("note", "3"), ("note", "4"),
        ("note", "5"), ("note", "6"), ("note", "7"))], summary(1), 0),
    ("VERSION, PRODID and REV describe the file: never converted nor reported",
     card("PRODID:-//Apple Inc.//iPhone OS 17.5.1//EN", "N:Lee;Ann;;;", "REV:2024-01-01T00:00:00Z",
          "VERSION:3.0"), [C("Lee", "Ann")], summary(1), 0),
    ("property names of RFC 6350 and X-CONTACTS-NAME",
     card("N:Lee;Ann;;;", "GENDER:F", "CATEGORIES:a\\,b", "EMAIL;X-CONTACTS-NAME=Email;TYPE=work:e",
          "ROLE;TYPE=x:r"),
     [C("Lee", "Ann", "", ("gender", "F"), ("categories", "a,b"), ("Email work", "e"),
        ("role x", "r"))], summary(1), 0),
    ("Apple's labels: its own types unmarked, a custom one in lower case",
     card("N:Lee;Ann;;;", "item1.URL;type=pref:http://a", "item1.X-ABLabel:_$!<HomePage>!$_",
          "item2.EMAIL;type=INTERNET:e", "item2.X-ABLabel:My Box", version="3.0"),
     [C("Lee", "Ann", "", ("url homepage", "http://a"), ("email internet,my box", "e"))],
     summary(1), 0),
    ("a card inside a card is a contact of its own after it; the outer one keeps its lines",
     b"BEGIN:VCARD\r\nN:Lee;Ann\r\nBEGIN:VCARD\r\nN:Abe;Bo\r\nBEGIN:VCARD\r\nN:Cy\r\n"
     b"END:VCARD\r\nEND:VCARD\r\nNOTE:after\r\nBEGIN:VCARD\r\nN:Di\r\nEND:VCARD\r\nEND:VCARD\r\n" +
     card("N:Ed;;;;"),
     [C("Lee", "Ann", "", ("note", "after")), C("Abe", "Bo"), C("Cy"), C("Di"), C("Ed")],
     summary(5), 0),
    ("several cards in input order",
     card("N:Zed;Z;;;") + card("N:Abe;A;;;"), [C("Zed", "Z"), C("Abe", "A")], summary(2), 0),
]

def lines(*rows, end=b"\r\n"):
    return b"".join(row + end for row in rows)


BASIC = (b"BEGIN:VCARD", b"VERSION:3.0", b"N:Lee;Ann;;;", b"NOTE:a=", b"END:VCARD")
NOT_UTF8 = "contacts-convert: in.vcf: not UTF-8, read as windows-1252\n"
# (name, input bytes, expected contacts, expected stderr, status)
LINE_ENDS_AND_ENCODINGS = [
    ("CR line ends", lines(*BASIC, end=b"\r"), [C("Lee", "Ann", "", ("note", "a="))],
     summary(1), 0),
    ("CR CR LF line ends", lines(*BASIC, end=b"\r\r\n"), [C("Lee", "Ann", "", ("note", "a="))],
     summary(1), 0),
    ("mixed line ends, a fold after a CR",
     b"BEGIN:VCARD\rN:Lee;A\r nn\nNOTE:x\r\r\nEND:VCARD\n", [C("Lee", "Ann", "", ("note", "x"))],
     summary(1), 0),
    ("a quoted-printable soft break across CR CR LF",
     lines(b"BEGIN:VCARD", b"VERSION:2.1", b"N;ENCODING=QUOTED-PRINTABLE:L=", b"ee;Ann", b"END:VCARD",
           end=b"\r\r\n"), [C("Lee", "Ann")], summary(1), 0),
    ("UTF-16 LE with its byte-order mark",
     b"\xff\xfe" + lines(*BASIC[:2], "N:Çelik;Ayşe;;;".encode(), b"END:VCARD").decode().encode("utf-16-le"),
     [C("Çelik", "Ayşe")], summary(1), 0),
    ("UTF-16 BE with its byte-order mark",
     b"\xfe\xff" + lines(*BASIC[:2], "N:山田;太郎;;;".encode(), b"END:VCARD").decode().encode("utf-16-be"),
     [C("山田", "太郎")], summary(1), 0),
    ("UTF-16 LE without a byte-order mark",
     lines(*BASIC[:2], "N:Müller;Jürgen;;;".encode(), b"END:VCARD").decode().encode("utf-16-le"),
     [C("Müller", "Jürgen")], summary(1), 0),
    ("UTF-32 LE and a character beyond 16 bits",
     b"\xff\xfe\0\0" + lines(*BASIC[:2], "N:Lee;😀;;;".encode(), b"END:VCARD").decode().encode("utf-32-le"),
     [C("Lee", "😀")], summary(1), 0),
    ("UTF-32 BE", b"\0\0\xfe\xff" + lines(*BASIC[:2], b"N:Lee;Ann", b"END:VCARD").decode().encode("utf-32-be"),
     [C("Lee", "Ann")], summary(1), 0),
    ("no CHARSET and not UTF-8: windows-1252, reported once",
     lines(b"BEGIN:VCARD", b"VERSION:2.1", b"N;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen",
           b"NOTE:\x80 \x81 \x9f", b"END:VCARD"),
     [C("Müller", "Jürgen", "", ("note", "€ \u0081 Ÿ"))], NOT_UTF8 + summary(1), 1),
    ("a CHARSET named is used, and UTF-8 stays as it is",
     lines(b"BEGIN:VCARD", b"VERSION:2.1", b"N;CHARSET=SHIFT_JIS:\x8eR\x93c;\x91\xbe\x98Y",
           "NOTE:Grüße".encode(), b"END:VCARD"), [C("山田", "太郎", "", ("note", "Grüße"))],
     summary(1), 0),
]

# Cards whose one byte from 0x80 ends a line of each length from 11 to 43
# bytes, so that it falls at every place of the 16-byte pieces a line is
# looked at in; the last card's line stands in the input's last bytes.
HIGH_BYTE_CARDS = b"".join(
    lines(b"BEGIN:VCARD", b"N:Lee;Ann", b"NOTE;X-PAD=" + b"p" * pad + b":a\x80", b"END:VCARD")
    for pad in range(33)) + b"BEGIN:VCARD\r\nN:Lee;Ann\r\nX:\x80\r\nEND:VCARD"
LINE_ENDS_AND_ENCODINGS.append(
    ("a byte from 0x80 anywhere in a line makes its card windows-1252", HIGH_BYTE_CARDS,
     [C("Lee", "Ann", "", ("note", "a\u20ac"))] * 33 + [C("Lee", "Ann", "", ("x", "\u20ac"))],
     NOT_UTF8 + summary(34), 1))

CHARSET_OPTION = [
    ("--charset names the set of values without CHARSET",
     lines(b"BEGIN:VCARD", b"VERSION:2.1", b"N:\xa4uro;Ann", b"NOTE;CHARSET=UTF-8:\xc3\xa9",
           b"END:VCARD"), [C("€uro", "Ann", "", ("note", "é"))], summary(1), 0),
]

LONG = "x" * 26
REASONS = [
    ("a value over 25 bytes",
     card("N:Lee;Ann;;;", "NOTE:" + LONG), [C("Lee", "Ann")],
     "in.vcf:4: Lee, Ann: note longer than 25 bytes, left out\n" + summary(1, 1), 1),
    ("a phone over 19 bytes",
     card("N:Lee;Ann;;;", "TEL:" + "1" * 20), [C("Lee", "Ann")],
     "in.vcf:4: Lee, Ann: phone longer than 19 bytes, left out\n" + summary(1, 1), 1),
    ("a last name over 25 bytes: the report shows it empty",
     card("N:%s;Ann;;;" % LONG), [C("", "Ann")],
     "in.vcf:3: , : lastname longer than 25 bytes, left out\n" + summary(1, 1), 1),
    ("an attribute name over 24 bytes",
     card("N:Lee;Ann;;;", "X-" + "N" * 23 + ":v"), [C("Lee", "Ann")],
     "in.vcf:4: Lee, Ann: x-" + "n" * 23 + " name longer than 24 bytes, left out\n" + summary(1, 1), 1),
    ("a name of 100 bytes is shown by its first 64",
     card("N:Lee;Ann;;;", "X-" + "N" * 98 + ":v"), [C("Lee", "Ann")],
     "in.vcf:4: Lee, Ann: x-" + "n" * 62 + "... name longer than 24 bytes, left out\n" + summary(1, 1), 1),
    ("'<' in a text",
     card("N:Lee;Ann;;;", "NOTE:a<b", "EMAIL:<a@b>"), [C("Lee", "Ann")],
     "in.vcf:4: Lee, Ann: note holds '<', left out\n"
     "in.vcf:5: Lee, Ann: email holds '<', left out\n" + summary(1, 2), 1),
    ("names that do not read back",
     card("N:Lee;Ann;;;", 'X-CONTACTS;NAME="":a', 'X-CONTACTS;NAME="/x":b',
          'X-CONTACTS;NAME="a>b":c', "PHONE:d", 'X-CONTACTS;NAME="lastname":e'),
     [C("Lee", "Ann")],
     "in.vcf:4: Lee, Ann:  name not allowed, left out\n"
     "in.vcf:5: Lee, Ann: /x name not allowed, left out\n"
     "in.vcf:6: Lee, Ann: a>b name not allowed, left out\n"
     "in.vcf:7: Lee, Ann: phone name not allowed, left out\n"
     "in.vcf:8: Lee, Ann: lastname name not allowed, left out\n" + summary(1, 5), 1),
    ("a name with '<' reads back and is kept",
     card("N:Lee;Ann;;;", 'X-CONTACTS;NAME="a<b":v'), [C("Lee", "Ann", "", ("a<b", "v"))],
     summary(1), 0),
    ("over 25 attributes",
     card("N:Lee;Ann;;;", *["NOTE:%d" % i for i in range(27)]),
     [C("Lee", "Ann", "", *[("note", str(i)) for i in range(25)])],
     "in.vcf:29: Lee, Ann: note over 25 attributes, left out\n"
     "in.vcf:30: Lee, Ann: note over 25 attributes, left out\n" + summary(1, 2), 1),
    ("binary values: PHOTO, LOGO, SOUND, KEY, base64 and a NUL byte",
     card("N:Lee;Ann;;;", "PHOTO;ENCODING=b:AAAA", "LOGO:x", "SOUND:x", "KEY:x",
          "X-FILE;ENCODING=b:AAAA", "X-OLD;BASE64:", " AAAA", "", "NOTE:a\0b", version="3.0"),
     [C("Lee", "Ann")],
     "in.vcf:4: Lee, Ann: photo binary value, left out\n"
     "in.vcf:5: Lee, Ann: logo binary value, left out\n"
     "in.vcf:6: Lee, Ann: sound binary value, left out\n"
     "in.vcf:7: Lee, Ann: key binary value, left out\n"
     "in.vcf:8: Lee, Ann: x-file binary value, left out\n"
     "in.vcf:9: Lee, Ann: x-old binary value, left out\n"
     "in.vcf:12: Lee, Ann: note binary value, left out\n" + summary(1, 7), 1),
    ("a card not closed by the end of the input",
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nN:Lee;Ann;;;\r\n", [C("Lee", "Ann")],
     "in.vcf:1: Lee, Ann: card not closed by END:VCARD, converted\n" + summary(1), 1),
    ("PHOTO, LOGO, SOUND and KEY by URI",
     card("N:Lee;Ann;;;", "PHOTO;VALUE=uri:http://a/b.jpg", "LOGO:https://a/l.png",
          "SOUND;VALUE=URL:ftp://a/s", "KEY:data:application/pgp-keys;base64,AAAA"),
     [C("Lee", "Ann")],
     "in.vcf:4: Lee, Ann: photo uri value, left out\n"
     "in.vcf:5: Lee, Ann: logo uri value, left out\n"
     "in.vcf:6: Lee, Ann: sound uri value, left out\n"
     "in.vcf:7: Lee, Ann: key binary value, left out\n" + summary(1, 4), 1),
    ("a left-out last name is shown by its first 25 bytes and ...",
     card("N:%s;Ann;;;" % ("L" * 30), "NOTE:" + LONG), [C("", "Ann")],
     "in.vcf:3: , : lastname longer than 25 bytes, left out\n"
     "in.vcf:4: " + "L" * 25 + "..., Ann: note longer than 25 bytes, left out\n" + summary(1, 2), 1),
    ("a typed name over 24 bytes keeps its bare name, its types reported",
     card("N:Lee;Ann;;;", "EMAIL;TYPE=internet,home,work,x:a@b", "TEL:1",
          "X-MS-OL-DEFAULT-POSTAL-ADDRESS:2"),
     [C("Lee", "Ann", "1", ("email", "a@b"))],
     "in.vcf:4: Lee, Ann: email internet,home,work,x name longer than 24 bytes, its types left out\n"
     "in.vcf:6: Lee, Ann: x-ms-ol-default-postal-address name longer than 24 bytes, left out\n" +
     summary(1, 2), 1),
    ("report lines show control bytes as '?'",
     card("N:L\\ne;Ann;;;", "NOTE:" + LONG), [C("L\ne", "Ann")],
     "in.vcf:4: L?e, Ann: note longer than 25 bytes, left out\n" + summary(1, 1), 1),
]

CUT = [
    ("--cut cuts a text at its limit",
     card("N:%s;Ann;;;" % ("L" * 30), "NOTE:" + "n" * 40, "TEL:" + "1" * 25),
     [C("L" * 25, "Ann", "1" * 19, ("note", "n" * 25))],
     "in.vcf:3: , : lastname cut to 25 bytes\n"
     "in.vcf:5: LLLLLLLLLLLLLLLLLLLLLLLLL, Ann: phone cut to 19 bytes\n"
     "in.vcf:4: LLLLLLLLLLLLLLLLLLLLLLLLL, Ann: note cut to 25 bytes\n" + summary(1, 0, 3), 1),
    ("--cut never inside a UTF-8 character",
     card("N:Lee;Ann;;;", "NOTE:" + "x" * 24 + "ä", "TITLE:" + "x" * 23 + "€"),
     [C("Lee", "Ann", "", ("note", "x" * 24), ("title", "x" * 23))],
     "in.vcf:4: Lee, Ann: note cut to 24 bytes\n"
     "in.vcf:5: Lee, Ann: title cut to 23 bytes\n" + summary(1, 0, 2), 1),
    ("--cut does not cut names, nor keep a '<'",
     card("N:Lee;Ann;;;", "X-" + "N" * 30 + ":v", "NOTE:<" + "x" * 30),
     [C("Lee", "Ann")],
     "in.vcf:4: Lee, Ann: x-" + "n" * 30 + " name longer than 24 bytes, left out\n"
     "in.vcf:5: Lee, Ann: note holds '<', left out\n" + summary(1, 2), 1),
]


VCARD_WRITING = [
    ("names, phone and the mapped attributes",
     xml(C("Lee", "Ann", "555", ("email", "a@b"), ("address", "1 Main St"), ("org", "A;B"),
           ("title", "T"), ("birthday", "--0415"), ("note", "x\ny"), ("url", "u,v"),
           ("nickname", "N"), ("tel", "1"), ("tel work", "2"), ("tel Work", "3"),
           ("tel pref", "4"), ("gender", "F"), ('q"^\nx', "v"))),
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nTEL;PREF=1:555\r\n"
     b"EMAIL:a@b\r\nADR:;;1 Main St;;;;\r\nORG:A\\;B\r\nTITLE:T\r\nBDAY:--0415\r\n"
     b"NOTE:x\\ny\r\nURL:u\\,v\r\nNICKNAME:N\r\nTEL:1\r\nTEL;TYPE=work:2\r\n"
     b'X-CONTACTS;NAME="tel Work":3\r\nX-CONTACTS;NAME="tel pref":4\r\n'
     b'GENDER:F\r\nX-CONTACTS;NAME="q^\'^^^nx":v\r\nEND:VCARD\r\n'),
    ("FN of one name; an empty phone written only before a further TEL",
     xml(C("Lee"), C("", "Ann", "", ("tel", "1")), C("")),
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Lee\r\nN:Lee;;;;\r\nEND:VCARD\r\n"
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nN:;Ann;;;\r\nTEL;PREF=1:\r\nTEL:1\r\nEND:VCARD\r\n"
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\r\nN:;;;;\r\nEND:VCARD\r\n"),
    ("a number that begins with tel: gets another, which the reader takes off",
     xml(C("Lee", "", "tel:5", ("tel", "TEL:6"), ("tel home", "tel:"))),
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Lee\r\nN:Lee;;;;\r\nTEL;PREF=1:tel:tel:5\r\n"
     b"TEL:tel:TEL:6\r\nTEL;TYPE=home:tel:tel:\r\nEND:VCARD\r\n"),
    ("folding at 75 octets, never inside a UTF-8 character",
     xml(C("Lee", "", "", ('"' * 23 + "n", "é" * 12))),
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Lee\r\nN:Lee;;;;\r\n"
     b'X-CONTACTS;NAME="' + b"^'" * 23 + b'n":' + "é".encode() * 4 + b"\r\n " +
     "é".encode() * 8 + b"\r\nEND:VCARD\r\n"),
    ("names alike in their first and last 8 bytes, or their first and last 4, keep their own",
     xml(C("Lee", "", "", ("x-abcdefgh1ijklmnop", "1"), ("x-abcdefgh2ijklmnop", "2"),
           ("abcde", "3"), ("abxde", "4"), ("ab", "5"), ("ba", "6"), ("x-abcdefgh1ijklmnop", "7"))),
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Lee\r\nN:Lee;;;;\r\n"
     b'X-CONTACTS;NAME="x-abcdefgh1ijklmnop":1\r\nX-CONTACTS;NAME="x-abcdefgh2ijklmnop":2\r\n'
     b'X-CONTACTS;NAME="abcde":3\r\nX-CONTACTS;NAME="abxde":4\r\nX-CONTACTS;NAME="ab":5\r\n'
     b'X-CONTACTS;NAME="ba":6\r\nX-CONTACTS;NAME="x-abcdefgh1ijklmnop":7\r\nEND:VCARD\r\n'),
    ("a fold at exactly 75 octets, and another after 74 more",
     xml(C("Lee", "", "", ("^" * 24, "," * 25))),
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Lee\r\nN:Lee;;;;\r\n"
     b'X-CONTACTS;NAME="' + b"^^" * 24 + b'":' + b"\\," * 4 + b"\r\n " + b"\\," * 21 +
     b"\r\nEND:VCARD\r\n"),
]

# (name, --vcard-version, contacts file, the vCard written)
VCARD_VERSIONS = [
    ("4.0: N's parts and the phone's types folded back, types and exact names as parameters",
     "4.0", xml(C("Lee", "Ann", "1", ("prefix", "Dr."), ("middle name", "Bo"), ("phone type", "cell"),
                  ("email work", "a@b"), ("Email", "c@d"), ("tel home,fax", "2"), ("suffix", "Jr."),
                  ("gender", "F"), ("kind", "x"))),
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Lee\r\nN:Lee;Ann;Bo;Dr.;\r\nTEL;TYPE=cell;PREF=1:1\r\n"
     b"EMAIL;TYPE=work:a@b\r\nEMAIL;X-CONTACTS-NAME=\"Email\":c@d\r\nTEL;TYPE=home,fax:2\r\n"
     b'X-CONTACTS;NAME="suffix":Jr.\r\nGENDER:F\r\nX-CONTACTS;NAME="kind":x\r\nEND:VCARD\r\n'),
    ("4.0: a CR, which no escape carries, makes a value quoted-printable",
     "4.0", xml(C("Lee", "", "", ("note", "a\rb\n=é"))),
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Lee\r\nN:Lee;;;;\r\n"
     b"NOTE;ENCODING=QUOTED-PRINTABLE:a=0Db\\n=3D=C3=A9\r\nEND:VCARD\r\n"),
    ("3.0: TYPE=pref, and the properties 3.0 lacks as X-CONTACTS",
     "3.0", xml(C("Lee", "Ann", "1", ("phone type", "cell,voice"), ("gender", "F"), ("nickname", "A"))),
     b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nTEL;TYPE=cell,voice,pref:1\r\n"
     b'X-CONTACTS;NAME="gender":F\r\nNICKNAME:A\r\nEND:VCARD\r\n'),
    ("2.1: bare PREF, one TYPE each, quoted-printable UTF-8 on one line, never folded",
     "2.1", xml(C("Müller", "", "1", ("phone type", "work,fax"), ("note", "x" * 4 + "\n" + "ü" * 10),
                  ("nickname", "N"), ("org", "a,b;c\\"))),
     b"BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller\r\n"
     b"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;;;;\r\nTEL;TYPE=work;TYPE=fax;PREF:1\r\n"
     b"NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + b"x" * 4 + b"=0A" + b"=C3=BC" * 10 +
     b'\r\nX-CONTACTS;NAME="nickname":N\r\nORG:a\\,b\\;c\\\\\r\nEND:VCARD\r\n'),
    ("a text that is no UTF-8 is written as windows-1252 reads it, reported",
     "4.0", xml(C(b"\x80\xe9".decode("latin-1"))).replace("\u0080\u00e9".encode(), b"\x80\xe9"),
     b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\xe2\x82\xac\xc3\xa9\r\nN:\xe2\x82\xac\xc3\xa9;;;;\r\nEND:VCARD\r\n"),
]

A_LIST = xml(C("Lee", "Ann", "555", ("email", "a@b")))
A_CARD = card("FN:Ann Lee", "N:Lee;Ann;;;", "TEL;PREF=1:555", "EMAIL:a@b")
USAGE = ("usage: contacts-convert [--from FORMAT] [--to FORMAT] [--cut] [--charset NAME] "
         "[--vcard-version V] INPUT OUTPUT\n")

# (name, args, files before, stdin, stdout, stderr, status, files after or None for unchanged)
COMMAND_LINE = [
    ("formats from the extensions, in any case",
     ["in.XML", "out.VCard"], {"in.XML": A_LIST}, b"", b"", summary(1), 0,
     {"in.XML": A_LIST, "out.VCard": A_CARD}),
    ("--from and --to, in both spellings, over any extension",
     ["--from=contacts", "--to", "vcard", "in.txt", "out.txt"], {"in.txt": A_LIST}, b"", b"",
     summary(1), 0, {"in.txt": A_LIST, "out.txt": A_CARD}),
    ("'-' is standard input and output, nothing else on standard output",
     ["--from", "vcard", "--to", "contacts", "-", "-"], {}, A_CARD, A_LIST, summary(1), 0, None),
    ("the same file as input and output",
     ["--to", "contacts", "in.vcf", "in.vcf"], {"in.vcf": A_CARD}, b"", b"", summary(1), 0,
     {"in.vcf": A_LIST}),
    ("-- ends the options", ["--", "-a.xml", "b.vcf"], {"-a.xml": A_LIST}, b"", b"", summary(1),
     0, {"-a.xml": A_LIST, "b.vcf": A_CARD}),
    ("vcf wherever vcard is", ["--from", "contacts", "--to", "vcf", "-", "-"], {}, A_LIST, A_CARD,
     summary(1), 0, None),
    ("--charset with an unknown NAME", ["--charset", "no-such-set", "a.csv", "b.xml"], {}, b"", b"",
     "contacts-convert: unknown character set no-such-set; " + USAGE, 2, None),
    ("--vcard-version of no version", ["--vcard-version=5.0", "a.xml", "b.vcf"], {}, b"", b"",
     "contacts-convert: --vcard-version needs 4.0, 3.0 or 2.1; " + USAGE, 2, None),
    ("--help", ["--help"], {}, b"", None, "", 0, None),
    ("--version", ["--version"], {}, b"", b"contacts-convert 1.1.0\n", "", 0, None),
    ("no arguments", [], {}, b"", b"",
     "contacts-convert: INPUT and OUTPUT are needed; " + USAGE, 2, None),
    ("an unknown option", ["--cat", "a.xml", "b.vcf"], {}, b"", b"",
     "contacts-convert: unknown option --cat; " + USAGE, 2, None),
    ("an unknown format", ["--to", "pdf", "a.xml", "b.vcf"], {}, b"", b"",
     "contacts-convert: --to needs a FORMAT: contacts, vcard, csv, google-csv, outlook-csv or vdir; " + USAGE, 2, None),
    ("an unknown extension", ["a.xml", "b.txt"], {}, b"", b"",
     "contacts-convert: no format known for the extension of b.txt; " + USAGE, 2, None),
    ("'-' without its format", ["a.xml", "-"], {}, b"", b"",
     "contacts-convert: '-' needs its format named with --from or --to; " + USAGE, 2, None),
    ("one argument too many", ["a.xml", "b.vcf", "c"], {}, b"", b"",
     "contacts-convert: one argument too many: c; " + USAGE, 2, None),
    ("an input that cannot be opened", ["none.xml", "b.vcf"], {}, b"", b"",
     "contacts-convert: none.xml: cannot be opened: No such file or directory\n", 2, None),
    ("an input that cannot be read (a folder)", ["--from", "csv", ".", "b.xml"], {}, b"", b"",
     "contacts-convert: .: cannot be read\n", 2, None),
    ("a contacts file the loader refuses: its message, nothing written",
     ["in.xml", "out.vcf"], {"in.xml": b"<contacts>\n\t<contact>\n\t\t<lastname>A</x>",
                             "out.vcf": b"old"}, b"", b"",
     "contacts-convert: in.xml: Error. Non-matching tags found.\n", 2, None),
    ("the loader's message names standard input and stays off standard output",
     ["--from", "contacts", "--to", "vcard", "-", "-"], {}, b"<contacts>\n\t<contact>\n\t\t<x",
     b"", "contacts-convert: -: Parsing Error. Unexpected end of file.\n", 2, {}),
    ("an output that cannot be created leaves nothing",
     ["in.xml", "no/such/out.vcf"], {"in.xml": A_LIST}, b"", b"",
     "contacts-convert: no/such/out.vcf: cannot be created\n", 2, None),
    ("an output whose writes fail", ["--to", "csv", "in.xml", "/dev/full"], {"in.xml": A_LIST}, b"", b"",
     "contacts-convert: /dev/full: cannot be written\n", 2, None),
    ("an empty contacts file", ["in.xml", "out.vcf"], {"in.xml": b""}, b"", b"",
     "contacts-convert: in.xml: Parsing Error. Unexpected end of file.\n", 2, None),
    ("an empty vCard file is the empty list", ["in.vcf", "out.xml"], {"in.vcf": b""}, b"", b"",
     summary(0), 0, {"in.vcf": b"", "out.xml": xml()}),
    ("a vCard input without BEGIN:VCARD", ["in.vcf", "out.xml"],
     {"in.vcf": b"\n", "out.xml": b"old"}, b"", b"",
     "contacts-convert: in.vcf: no BEGIN:VCARD found\n", 2, None),
    ("binary bytes as a vCard", ["in.vcf", "out.xml"],
     {"in.vcf": bytes(range(256)) * 4}, b"", b"",
     "contacts-convert: in.vcf: no BEGIN:VCARD found\n", 2, None),
]

BIG = 20 * 1024 * 1024
# Inputs of one 20 MB line: (name, args, input file, input bytes, stderr, status).
HUGE_LINES = [
    ("a 20 MB line as a vCard", ["in.vcf", "out.xml"], "in.vcf", b"A" * BIG,
     "contacts-convert: in.vcf: no BEGIN:VCARD found\n", 2),
    ("a 20 MB value inside a card", ["in.vcf", "out.xml"], "in.vcf",
     b"BEGIN:VCARD\r\nN:Lee;Ann\r\nNOTE:" + b"n" * BIG + b"\r\nEND:VCARD\r\n",
     "in.vcf:3: Lee, Ann: note longer than 25 bytes, left out\n" + summary(1, 1), 1),
    ("a 20 MB line as a contacts file", ["in.xml", "out.vcf"], "in.xml", b"c" * BIG,
     "contacts-convert: in.xml: Parsing Error. Unexpected end of file.\n", 2),
]


class Tables:
    def __init__(self, program, work):
        self.program = program
        self.work = work
        self.failures = []
        self.rows = 0

    def run(self, args, files, stdin=b""):
        for name in os.listdir(self.work):
            os.remove(os.path.join(self.work, name))
        for name, data in files.items():
            with open(os.path.join(self.work, name), "wb") as out:
                out.write(data)
        result = subprocess.run([self.program] + args, cwd=self.work, input=stdin,
                                capture_output=True, timeout=120)
        after = {}
        for name in os.listdir(self.work):
            if os.path.isfile(os.path.join(self.work, name)):
                with open(os.path.join(self.work, name), "rb") as data:
                    after[name] = data.read()
        return result, after

    def check(self, table, name, faults):
        self.rows += 1
        for fault in faults:
            self.failures.append("%s / %s: %s" % (table, name, fault))

    def compare(self, result, stderr, status, stdout=b""):
        faults = []
        if stdout is not None and result.stdout != stdout:
            faults.append("stdout %r, expected %r" % (result.stdout[:400], stdout[:400]))
        if result.stderr.decode("utf-8", "replace") != stderr:
            faults.append("stderr %r, expected %r" % (result.stderr.decode("utf-8", "replace"),
                                                      stderr))
        if result.returncode != status:
            faults.append("status %d, expected %d" % (result.returncode, status))
        return faults

    def reading(self, table, rows, source, options=()):
        for name, data, contacts, stderr, status in rows:
            result, after = self.run(list(options) + [source, "out.xml"], {source: data})
            faults = self.compare(result, stderr, status)
            if after.get("out.xml") != xml(*contacts):
                faults.append("out.xml %r, expected %r" % (after.get("out.xml"), xml(*contacts)))
            self.check(table, name, faults)

    def writing(self, table, rows, target):
        for name, data, expected in rows:
            result, after = self.run(["in.xml", target], {"in.xml": data})
            faults = self.compare(result, summary(data.count(b"\t<contact>\n")), 0)
            if after.get(target) != expected:
                faults.append("%s %r, expected %r" % (target, after.get(target), expected))
            self.check(table, name, faults)

    def versions(self):
        for name, version, data, expected in VCARD_VERSIONS:
            result, after = self.run(["--vcard-version", version, "in.xml", "out.vcf"],
                                     {"in.xml": data})
            utf8 = b"\x80" not in data
            faults = self.compare(result, ("" if utf8 else
                                           "contacts-convert: in.xml: not UTF-8, read as windows-1252\n")
                                  + summary(1), 0 if utf8 else 1)
            if after.get("out.vcf") != expected:
                faults.append("out.vcf %r, expected %r" % (after.get("out.vcf"), expected))
            self.check("vCard versions", name, faults)

    def command_line(self):
        for name, args, files, stdin, stdout, stderr, status, expected in COMMAND_LINE:
            result, after = self.run(args, files, stdin)
            faults = self.compare(result, stderr, status, stdout)
            if after != (files if expected is None else expected):
                faults.append("files %r" % sorted(after))
            if name == "--help" and not result.stdout.startswith(USAGE.encode()):
                faults.append("--help does not begin with the usage line")
            self.check("command line", name, faults)

    def huge_lines(self):
        for name, args, source, data, stderr, status in HUGE_LINES:
            result, after = self.run(args, {source: data})
            faults = self.compare(result, stderr, status)
            if (status == 2) == (args[1] in after):
                faults.append("output written: %s" % (args[1] in after))
            self.check("20 MB lines", name, faults)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--convert", required=True)
    program = os.path.abspath(parser.parse_args(argv).convert)
    with tempfile.TemporaryDirectory() as work:
        tables = Tables(program, work)
        tables.reading("vCard reading", VCARD_READING, "in.vcf")
        tables.reading("line ends and encodings", LINE_ENDS_AND_ENCODINGS, "in.vcf")
        tables.reading("--charset", CHARSET_OPTION, "in.vcf", ["--charset", "ISO-8859-15"])
        tables.reading("reasons", REASONS, "in.vcf")
        tables.reading("--cut", CUT, "in.vcf", ["--cut"])
        tables.writing("vCard writing", VCARD_WRITING, "out.vcf")
        tables.versions()
        tables.command_line()
        tables.huge_lines()
    print("tables: %d rows" % tables.rows)
    for failure in tables.failures:
        print("FAIL", failure)
    return 1 if tables.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
