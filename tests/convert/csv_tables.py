#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tables of small CSV inputs for contacts-convert, one row per quirk of the
programs that write CSV: the plain CSV's quoting forms and header aliases,
Google Contacts' older and current headers (label and value pairs, "* " for
the preferred one, " ::: " between values), Outlook's and Thunderbird's
columns, the delimiter, and the inputs that are refused; and the rows written
as CSV, as Google CSV (the header Google Contacts imports) and as Outlook CSV
(the header Outlook imports). Every row gives the input, the expected
contacts file (or output), standard error and status.

Usage: csv_tables.py --convert PATH
"""

import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tables import C, Tables, summary, xml  # noqa: E402


def csv_rows(*rows, end="\r\n"):
    return "".join(row + end for row in rows).encode()


# (name, input bytes, expected contacts, expected stderr, status)
PLAIN_READING = [
    ("the exact header: three fields, the rest attributes",
     csv_rows("lastname,firstname,phone,email,email", "Lee,Ann,555,a@b,c@d"),
     [C("Lee", "Ann", "555", ("email", "a@b"), ("email", "c@d"))], summary(1), 0),
    ("the exact header keeps the vocabulary's names where their columns stand",
     csv_rows("lastname,firstname,phone,email,suffix,phone type,prefix",
              "Lee,Ann,555,a@b,Jr.,cell,Dr."),
     [C("Lee", "Ann", "555", ("email", "a@b"), ("suffix", "Jr."), ("phone type", "cell"),
        ("prefix", "Dr."))], summary(1), 0),
    ("quoted fields: comma, doubled quote, CRLF and LF inside, blanks kept",
     b'lastname,firstname,phone,note\r\n"Lee, Jr.","A ""B""","5\r\n5","x\ny"\r\n'
     b'" Lee ",Ann,,\r\n',
     [C("Lee, Jr.", 'A "B"', "5\r\n5", ("note", "x\ny")), C(" Lee ", "Ann")], summary(2), 0),
    ("LF line ends, a byte-order mark, no newline at the end",
     b"\xef\xbb\xbflastname,firstname,phone\nLee,Ann,1\nAbe,Bo,2",
     [C("Lee", "Ann", "1"), C("Abe", "Bo", "2")], summary(2), 0),
    ("CR and CR CR LF line ends; a line's number counts each once",
     b"lastname,firstname,phone,note\rLee,Ann,1,\r\r\nAbe,Bo,2," + b"n" * 26 + b"\r",
     [C("Lee", "Ann", "1"), C("Abe", "Bo", "2")],
     "in.csv:3: Abe, Bo: note longer than 25 bytes, left out\n" + summary(2, 1), 1),
    ("a quote inside an unquoted field is a byte; text after a closing quote is kept",
     csv_rows('lastname,firstname,phone', 'Le"e,"An"n,1'), [C('Le"e', "Ann", "1")], summary(1), 0),
    ("blank lines are passed over; a row of empty cells is a contact",
     csv_rows("lastname,firstname,phone", "", ",,", "Lee,Ann,1"),
     [C(""), C("Lee", "Ann", "1")], summary(2), 0),
    ("a short row: the missing cells are empty",
     csv_rows("lastname,firstname,phone,email", "Lee"), [C("Lee")], summary(1), 0),
    ("a row longer than the header: its extra cells are reported",
     csv_rows("lastname,firstname,phone", "Lee,Ann,1,x,,y"), [C("Lee", "Ann", "1")],
     "in.csv:2: Lee, Ann: cell 4 extra cell, left out\n"
     "in.csv:2: Lee, Ann: cell 6 extra cell, left out\n" + summary(1, 2), 1),
    ("the exact header matches no alias: a later phone column's name is not allowed",
     csv_rows("lastname,firstname,phone,Mobile,phone", "Lee,Ann,,1,2"),
     [C("Lee", "Ann", "", ("Mobile", "1"))],
     "in.csv:2: Lee, Ann: phone name not allowed, left out\n" + summary(1, 1), 1),
    ("names alike in their length and first, middle and last bytes: one allowed in a row "
     "does not let the other in, in that row or the next",
     csv_rows("lastname,firstname,phone,pxone,phone,axbcde,a>bcde", "Lee,Ann,,1,2,3,4",
              "Abe,Bo,,5,6,7,8"),
     [C("Lee", "Ann", "", ("pxone", "1"), ("axbcde", "3")),
      C("Abe", "Bo", "", ("pxone", "5"), ("axbcde", "7"))],
     "in.csv:2: Lee, Ann: phone name not allowed, left out\n"
     "in.csv:2: Lee, Ann: a>bcde name not allowed, left out\n"
     "in.csv:3: Abe, Bo: phone name not allowed, left out\n"
     "in.csv:3: Abe, Bo: a>bcde name not allowed, left out\n" + summary(2, 4), 1),
    ("an empty header name with a value, and empty cells passed over",
     csv_rows("lastname,,note", "Lee,x,", "Abe,,"), [C("Lee"), C("Abe")],
     "in.csv:2: Lee, :  name not allowed, left out\n" + summary(2, 1), 1),
    ("a field's line is where its cell starts",
     b'lastname,firstname,note\r\n"L\r\nee",Ann,' + b"y" * 26 + b"\r\n",
     [C("L\r\nee", "Ann")], "in.csv:3: L??ee, Ann: note longer than 25 bytes, left out\n" +
     summary(1, 1), 1),
]

ALIASES = [
    ("header aliases in any case, without blanks, '-', '_' and '.', into the vocabulary",
     csv_rows("Family-Name,Given Name,Telephone,E-mail Address,Notes,Web_Page",
              "Lee,Ann,1,a@b,n,u"),
     [C("Lee", "Ann", "1", ("email", "a@b"), ("note", "n"), ("url", "u"))], summary(1), 0),
    ("every alias of the last name",
     csv_rows("Last Name,last_name,SURNAME,familyname", "a,,,", ",b,,", ",,c,", ",,,d"),
     [C("a"), C("b"), C("c"), C("d")], summary(4), 0),
    ("every alias of the first name",
     csv_rows("surname,First Name,given.name", "a,b,", "a,,c"),
     [C("a", "b"), C("a", "c")], summary(2), 0),
    ("the phone: the first voice phone, a fax only when no other; the rest typed",
     csv_rows("surname,Fax,Phone,Mobile,Home Phone,Business Phone",
              "a,9,,3,4,", "b,9,,,,", "c,,1,2,,5"),
     [C("a", "", "3", ("phone type", "cell"), ("tel fax", "9"), ("tel home", "4")),
      C("b", "", "9", ("phone type", "fax")),
      C("c", "", "1", ("tel cell", "2"), ("tel work", "5"))], summary(3), 0),
    ("Name, Display Name and Full Name fill the names when there are none",
     csv_rows("Name,E-mail", "Ann Marie Lee,a@b", "Lee,"),
     [C("Lee", "Ann Marie", "", ("email", "a@b")), C("Lee")], summary(2), 0),
    ("a whole name beside the names is passed over when it repeats them, else kept",
     csv_rows("Display Name,First Name,Last Name", "Lee Ann,Ann,Lee", "Ann (club),Ann,Lee"),
     [C("Lee", "Ann"), C("Lee", "Ann", "", ("Display Name", "Ann (club)"))], summary(2), 0),
]

GOOGLE = [
    ("current header: labels, the preferred phone, values split at ' ::: '",
     csv_rows("First Name,Middle Name,Last Name,Name Prefix,Name Suffix,Labels,"
              "E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 - Value,"
              "Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value",
              "Ann,M.,Lee,Dr.,Jr.,Club ::: * starred,Home,a@h,* Work,b@w ::: c@w,"
              "Work,2 ::: 3,* Mobile,1"),
     [C("Lee", "Ann", "1", ("prefix", "Dr."), ("middle name", "M."), ("suffix", "Jr."),
        ("phone type", "cell"), ("categories", "Club"), ("categories", "* starred"),
        ("email work", "b@w"), ("email home", "a@h"), ("email work", "c@w"),
        ("tel work", "2"), ("tel work", "3"))], summary(1), 0),
    ("older header: types, a bare '* ', the name repeated, Google's own labels",
     csv_rows("Name,Given Name,Family Name,Group Membership,E-mail 1 - Type,E-mail 1 - Value,"
              "Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value,"
              "Website 1 - Type,Website 1 - Value",
              "Ann Lee,Ann,Lee,* My Contacts,* ,a@b,Home Fax,7,Work Fax,8,Home Page,u"),
     [C("Lee", "Ann", "7", ("phone type", "home,fax"), ("categories", "* My Contacts"),
        ("email", "a@b"), ("tel work,fax", "8"), ("url homepage", "u"))], summary(1), 0),
    ("without '* ' the first phone is the phone; an 'Other' label has no type",
     csv_rows("Family Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value",
              "Lee,Other,1,Mobile,2", "Abe,Mobile,,* Home,"),
     [C("Lee", "", "1", ("tel cell", "2")), C("Abe", "", "", ("phone type", "home"))],
     summary(2), 0),
    ("addresses, organizations, relations, events and custom fields",
     csv_rows("Last Name,Organization Name,Organization Department,"
              "Address 1 - Label,Address 1 - Formatted,Address 1 - Street,Address 1 - City,"
              "Address 1 - PO Box,Address 1 - Country,Address 2 - Label,Address 2 - Formatted,"
              "Relation 1 - Label,Relation 1 - Value,Event 1 - Label,Event 1 - Value,"
              "Event 2 - Label,Event 2 - Value,Custom Field 1 - Label,Custom Field 1 - Value",
              'Lee,Acme,Sales,Home,"1 Elm\nOslo",1 Elm,Oslo,Box 4,NO,Work,Quay 2,Spouse,Bo,'
              "Anniversary,2015-06-20,Graduation,2001-06-01,Referred by,Ida"),
     [C("Lee", "", "", ("org", "Acme, Sales"), ("address home", "Box 4, 1 Elm, Oslo, NO"),
        ("address work", "Quay 2"), ("related spouse", "Bo"), ("anniversary", "2015-06-20"),
        ("event graduation", "2001-06-01"), ("Referred by", "Ida"))], summary(1), 0),
    ("a typed name over 24 bytes keeps its bare name, its types reported",
     csv_rows("Last Name,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value",
              "Lee,,1,Studio desk north wing,2"),
     [C("Lee", "", "1", ("tel", "2"))],
     "in.csv:2: Lee, : tel studio desk north wing name longer than 24 bytes, its types left out\n"
     + summary(1, 1), 1),
]

OUTLOOK_THUNDERBIRD = [
    ("Outlook: Title is the prefix beside Job Title; Primary Phone is the phone",
     csv_rows('"Title","First Name","Last Name","Job Title","Business Phone","Mobile Phone",'
              '"Primary Phone"', '"Dr.","Ann","Lee","Vet","2","3",""', '"","Bo","Ek","","","3","1"'),
     [C("Lee", "Ann", "2", ("prefix", "Dr."), ("phone type", "work"), ("title", "Vet"),
        ("tel cell", "3")), C("Ek", "Bo", "1", ("tel cell", "3"))], summary(2), 0),
    ("without Job Title, Title is the title",
     csv_rows("Title,Last Name", "Vet,Lee"), [C("Lee", "", "", ("title", "Vet"))], summary(1), 0),
    ("Outlook: an address's columns joined; e-mail type and display name and defaults passed over",
     csv_rows('"Last Name","Home Street","Home Street 2","Home City","Home Postal Code",'
              '"Home Country/Region","Business Address PO Box","Business City","E-mail Address",'
              '"E-mail Type","E-mail Display Name","E-mail 2 Address","E-mail 2 Type",'
              '"E-mail 2 Display Name","Gender","Birthday","Anniversary","Priority","Private",'
              '"Sensitivity"',
              '"Lee","1 Elm","Flat 2","Cork","T12","IE","PO 9","Lyon","a@b","SMTP","Ann (a@b)",'
              '"c@d","X400","Work","Unspecified","0/0/00","6/21/2008","Normal","False","Private"'),
     [C("Lee", "", "", ("address work", "PO 9, Lyon"),
        ("email", "a@b"), ("email", "c@d"), ("E-mail 2 Type", "X400"),
        ("E-mail 2 Display Name", "Work"), ("anniversary", "6/21/2008"),
        ("Sensitivity", "Private"))],
     "in.csv:2: Lee, : address home longer than 25 bytes, left out\n" + summary(1, 1), 1),
    ("Outlook: a user field holding 'name: value' is that attribute",
     csv_rows("Last Name,User 1,User 2,User 3", "Lee,tel car: 9,free text,: x"),
     [C("Lee", "", "", ("tel car", "9"), ("User 2", "free text"), ("User 3", ": x"))],
     summary(1), 0),
    ("Thunderbird: birth year, month and day joined; Work Phone typed work",
     csv_rows("First Name,Last Name,Display Name,Work Phone,Home Phone,Birth Year,Birth Month,"
              "Birth Day,Work Address,Work Address 2,Work City",
              "Ann,Lee,Ann Lee,,5,1983,9,2,Quay 2,Floor 4,Oslo", "Bo,Ek,,7,,,12,24,,,"),
     [C("Lee", "Ann", "5", ("phone type", "home"), ("birthday", "1983-09-02"),
        ("address work", "Quay 2, Floor 4, Oslo")),
      C("Ek", "Bo", "7", ("phone type", "work"), ("birthday", "--12-24"))], summary(2), 0),
]

DELIMITERS = [
    ("a semicolon CSV", csv_rows("Last Name;First Name;Phone", "Lee;Ann,Jr.;1"),
     [C("Lee", "Ann,Jr.", "1")], summary(1), 0),
    ("a tab-delimited CSV", csv_rows("Last Name\tFirst Name\tPhone", "Lee\tAnn; B\t1"),
     [C("Lee", "Ann; B", "1")], summary(1), 0),
    ("a tie goes to the comma", csv_rows("Last Name,Notes;x", "Lee;y,n"),
     [C("Lee;y", "", "", ("Notes;x", "n"))], summary(1), 0),
    ("delimiters inside quotes are not counted",
     csv_rows('"Last;Name;x",Phone', "Lee,1"), [C("", "", "1", ("Last;Name;x", "Lee"))],
     summary(1), 0),
]

# (name, input bytes, expected stderr); each exits 2 and writes nothing.
REFUSED = [
    ("a first row naming no known column is no header row", csv_rows("Lee,Ann,555", "Abe,Bo,1"),
     "contacts-convert: in.csv:1: no header row\n"),
    ("a first line that is blank is no header row", b"\r\nlastname\r\n",
     "contacts-convert: in.csv:1: no header row\n"),
    ("an empty CSV file has no header row", b"", "contacts-convert: in.csv: no header row\n"),
    ("a quote still open at the end: the line it opened on", csv_rows(
        "lastname,note", "Lee,x", 'Abe,"y', "more"), "contacts-convert: in.csv:3: quote not closed\n"),
    ("a quote still open in the header", b'lastname,"note\r\n',
     "contacts-convert: in.csv:1: quote not closed\n"),
]

# Long inputs, read in chunks before their reader reads them: characters of
# two, three and four bytes cut at every even offset of a chunk's end, and
# the one byte that makes a long text not UTF-8 at its very end.
MANY = 40000
WIDE_ROW = "Müller,山田😀,1"
NOT_UTF8 = "contacts-convert: in.csv: not UTF-8, read as windows-1252\n"
LONG_ENCODINGS = [
    ("a long UTF-8 text", csv_rows("lastname,firstname,phone", *[WIDE_ROW] * MANY),
     [C("Müller", "山田😀", "1")] * MANY, summary(MANY), 0),
    ("a long text whose last byte is windows-1252",
     csv_rows("lastname,firstname,phone", *["Lee,Ann,1"] * MANY) + b"Abe,B\xe9",
     [C("Lee", "Ann", "1")] * MANY + [C("Abe", "Bé")], NOT_UTF8 + summary(MANY + 1), 1),
    ("a long text that ends inside a character: all of it windows-1252",
     csv_rows("lastname,firstname,phone", *[WIDE_ROW] * MANY) + b"Abe,B\xc3",
     [C("Müller".encode().decode("cp1252"), "山田😀".encode().decode("cp1252"), "1")] * MANY +
     [C("Abe", "BÃ")], NOT_UTF8 + summary(MANY + 1), 1),
]

BIG = 20 * 1024 * 1024
# (name, input bytes, stderr, status): one 20 MB line.
HUGE_LINES = [
    ("a 20 MB header row of no known column", b"h" * BIG,
     "contacts-convert: in.csv:1: no header row\n", 2),
    ("a 20 MB quoted cell never closed", b'lastname\r\n"' + b"x" * BIG,
     "contacts-convert: in.csv:2: quote not closed\n", 2),
    ("a 20 MB quoted cell", b'lastname\r\n"' + b"x" * BIG + b'"\r\n',
     "in.csv:2: , : lastname longer than 25 bytes, left out\n" + summary(1, 1), 1),
]

GOOGLE_HEADER = ("First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,"
                 "Phonetic Last Name,Name Prefix,Name Suffix,Nickname,File As,Organization Name,"
                 "Organization Title,Organization Department,Birthday,Notes,Photo,Labels")
OUTLOOK_HEADER = (
    '"Title","First Name","Middle Name","Last Name","Suffix","Company","Department","Job Title",'
    '"Business Street","Business Street 2","Business Street 3","Business City","Business State",'
    '"Business Postal Code","Business Country/Region","Home Street","Home Street 2",'
    '"Home Street 3","Home City","Home State","Home Postal Code","Home Country/Region",'
    '"Other Street","Other Street 2","Other Street 3","Other City","Other State",'
    '"Other Postal Code","Other Country/Region","Assistant\'s Phone","Business Fax",'
    '"Business Phone","Business Phone 2","Callback","Car Phone","Company Main Phone","Home Fax",'
    '"Home Phone","Home Phone 2","ISDN","Mobile Phone","Other Fax","Other Phone","Pager",'
    '"Primary Phone","Radio Phone","TTY/TDD Phone","Telex","Account","Anniversary",'
    '"Assistant\'s Name","Billing Information","Birthday","Business Address PO Box","Categories",'
    '"Children","Directory Server","E-mail Address","E-mail Type","E-mail Display Name",'
    '"E-mail 2 Address","E-mail 2 Type","E-mail 2 Display Name","E-mail 3 Address",'
    '"E-mail 3 Type","E-mail 3 Display Name","Gender","Government ID Number","Hobby",'
    '"Home Address PO Box","Initials","Internet Free Busy","Keywords","Language","Location",'
    '"Manager\'s Name","Mileage","Notes","Office Location","Organizational ID Number",'
    '"Other Address PO Box","Priority","Private","Profession","Referred By","Sensitivity",'
    '"Spouse","User 1","User 2","User 3","User 4","Web Page"').replace('"', "").replace(
        "'", "'")
OUTLOOK_COLUMNS = OUTLOOK_HEADER.split(",")


def outlook_row(**cells):
    return ",".join(cells.get(name, "") for name in OUTLOOK_COLUMNS) + "\r\n"


# (name, contacts file, expected output, expected stderr, status)
WRITING = [
    ("csv", "columns by first appearance, as many as the most in one contact; quoting",
     xml(C("Lee", "Ann", "1", ("b", "x"), ("a", "y"), ("b", "z")),
         C("Abe, Jr.", ' Bo', '5"5', ("a", "p\nq"), ("a", "r;s"), ("c", "s\t"))),
     b'lastname,firstname,phone,b,b,a,a,c\r\nLee,Ann,1,x,z,y,,\r\n'
     b'"Abe, Jr."," Bo","5""5",,,"p\nq","r;s","s\t"\r\n', summary(2), 0),
    ("csv", "names alike but in their middle bytes, and short names, each have their columns",
     xml(C("Lee", "Ann", "1", ("abcdefgh1ijklmnop", "x"), ("abcdefgh2ijklmnop", "y"), ("a", "1"),
           ("ab", "2"), ("ba", "3"), ("abcd", "4"), ("abdc", "5"), ("abcdefgh1ijklmnop", "z"))),
     b"lastname,firstname,phone,abcdefgh1ijklmnop,abcdefgh1ijklmnop,abcdefgh2ijklmnop,a,ab,ba,"
     b"abcd,abdc\r\nLee,Ann,1,x,z,y,1,2,3,4,5\r\n", summary(1), 0),
    ("csv", "sixty names: the table of names grows as they come",
     xml(*[C("c%d" % c, "", "", *[("n%d" % (c * 20 + i), "v") for i in range(20)])
           for c in range(3)]),
     ("lastname,firstname,phone," + ",".join("n%d" % i for i in range(60)) + "\r\n" +
      "".join("c%d,,%s%s%s\r\n" % (c, "," * (c * 20), ",v" * 20, "," * (40 - c * 20))
              for c in range(3))).encode(), summary(3), 0),
    ("csv", "an empty list is the header alone", xml(), b"lastname,firstname,phone\r\n",
     summary(0), 0),
    ("google-csv", "the header Google Contacts imports, with the groups the list needs",
     xml(C("Lee", "Ann", "1", ("prefix", "Dr."), ("phone type", "cell"), ("email work", "a@w"),
           ("email", "b@x"), ("tel home,fax", "2"), ("address home", "1 Elm"),
           ("categories", "Club"), ("categories", "VIP"), ("anniversary", "2015-06-20"),
           ("gender", "F"), ("note", "n1"), ("note", "n2"), ("url", "u ::: v"))),
     (GOOGLE_HEADER + ",E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 - Value,"
      "Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Address 1 - Label,"
      "Address 1 - Formatted,Address 1 - Street,Address 1 - City,Address 1 - PO Box,"
      "Address 1 - Region,Address 1 - Postal Code,Address 1 - Country,"
      "Address 1 - Extended Address,Event 1 - Label,Event 1 - Value,Custom Field 1 - Label,"
      "Custom Field 1 - Value,Custom Field 2 - Label,Custom Field 2 - Value,"
      "Custom Field 3 - Label,Custom Field 3 - Value\r\n"
      "Ann,,Lee,,,,Dr.,,,,,,,,n1,,Club ::: VIP,Work,a@w,Other,b@x,* Mobile,1,Home Fax,2,"
      "Home,,1 Elm,,,,,,,Anniversary,2015-06-20,gender,F,note,n2,url,u ::: v\r\n").encode(),
     summary(1), 0),
    ("google-csv", "without a phone or a tel no phone group is written: the phone's type is a "
     "custom field",
     xml(C("Lee", "Ann", "", ("phone type", "cell"))),
     (GOOGLE_HEADER + ",Custom Field 1 - Label,Custom Field 1 - Value\r\n"
      "Ann,,Lee,,,,,,,,,,,,,,,phone type,cell\r\n").encode(), summary(1), 0),
    ("outlook-csv", "the header Outlook imports; the rest in user fields, then reported",
     xml(C("Lee", "Ann", "1", ("prefix", "Dr."), ("phone type", "cell"), ("email work", "a@w"),
           ("tel cell,voice", "2"), ("tel", "3"), ("address", "Quay 2"), ("org", "Acme"),
           ("Hobby", "chess"), ("nickname", "Annie"), ("x", "1"), ("y", "2"), ("z", "3"))),
     (OUTLOOK_HEADER + "\r\n" + outlook_row(**{
         "Title": "Dr.", "First Name": "Ann", "Last Name": "Lee", "Company": "Acme",
         "Other Street": "Quay 2", "Mobile Phone": "2", "Other Phone": "3", "Primary Phone": "1",
         "E-mail Address": "a@w", "Hobby": "chess", "User 1": "phone type: cell",
         "User 2": "nickname: Annie", "User 3": "x: 1", "User 4": "y: 2"})).encode(),
     "in.xml: Lee, Ann: email work types left out\n"
     "in.xml: Lee, Ann: tel cell,voice types left out\n"
     "in.xml: Lee, Ann: z no column, left out\n" + summary(1, 3), 1),
]


class CsvTables(Tables):
    def refused(self):
        for name, data, stderr in REFUSED:
            result, after = self.run(["in.csv", "out.xml"], {"in.csv": data, "out.xml": b"old"})
            faults = self.compare(result, stderr, 2)
            if after.get("out.xml") != b"old":
                faults.append("out.xml was written")
            self.check("refused", name, faults)

    def huge(self):
        for name, data, stderr, status in HUGE_LINES:
            result, after = self.run(["in.csv", "out.xml"], {"in.csv": data})
            faults = self.compare(result, stderr, status)
            if (status == 2) == ("out.xml" in after):
                faults.append("output written: %s" % ("out.xml" in after))
            self.check("20 MB lines", name, faults)

    def written(self):
        for to, name, data, expected, stderr, status in WRITING:
            result, after = self.run(["--to", to, "in.xml", "out.csv"], {"in.xml": data})
            faults = self.compare(result, stderr, status)
            if after.get("out.csv") != expected:
                faults.append("out.csv %r, expected %r" % (after.get("out.csv"), expected))
            self.check("writing " + to, name, faults)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--convert", required=True)
    program = os.path.abspath(parser.parse_args(argv).convert)
    with tempfile.TemporaryDirectory() as work:
        tables = CsvTables(program, work)
        for title, rows in (("plain CSV", PLAIN_READING), ("aliases", ALIASES),
                            ("Google", GOOGLE), ("Outlook and Thunderbird", OUTLOOK_THUNDERBIRD),
                            ("delimiters", DELIMITERS), ("long inputs' encoding", LONG_ENCODINGS)):
            tables.reading(title, rows, "in.csv")
        tables.refused()
        tables.huge()
        tables.written()
    print("csv tables: %d rows" % tables.rows)
    for failure in tables.failures:
        print("FAIL", failure)
    return 1 if tables.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
