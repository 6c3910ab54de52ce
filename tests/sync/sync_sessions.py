#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""contacts-sync against real parts, each started and stopped here: Radicale
(Debian's package, under /usr/bin/python3) on 127.0.0.1 at a free port with a
temporary storage folder and an address book made with MKCOL, vdirsyncer
syncing the folder with it, and khard reading the folder on its own.

Radicale re-serialises every card it takes in, so the server's bytes are
compared before and after a step, never with what was sent. One session of
1,000 contacts, the steps one after another on the same server:

1. the list pushed and synced reaches the server as 1,000 cards;
2. khard lists every contact pushed with its names, phone and e-mail addresses,
   a work address with its type;
3. a second run changes nothing: no card file rewritten, nothing uploaded;
4. a card PUT on the server (a 3.0 photo, a 40-byte e-mail) comes into the list;
5. that list loaded in contacts, saved and synced leaves the server's bytes as
   they were;
6. a contact removed in contacts is gone from the server after a sync, while a
   card another program put into the folder since the last pull survives.

Each step prints what the server held after it, and how long it took.

Usage: sync_sessions.py --build-dir BUILD
"""

import argparse
import base64
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                                "support"))
from contacts_text import Failed, check  # noqa: E402

COUNT = 1000
SERVER_PYTHON = "/usr/bin/python3"
USER = "user"
PHOTO = base64.b64encode(bytes(range(256)) * 4).decode()
LONG_EMAIL = "forty.bytes.long.address@example.org.uk"
PUT_UID = "urn:uuid:2b1f7c1e-8d1e-4f7a-9c55-3f0c1f9e2a10"
OTHER_UID = "other-program-1"


def skip_reason():
    if subprocess.run([SERVER_PYTHON, "-c", "import radicale"], capture_output=True).returncode:
        return "Radicale is missing (apt-get install radicale)"
    for tool in ("vdirsyncer", "khard"):
        if shutil.which(tool) is None:
            return f"{tool} is missing (apt-get install {tool})"
    return None


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Server:
    """Radicale on a free port, its storage in `root`."""

    def __init__(self, root):
        self.storage = os.path.join(root, "storage")
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}/{USER}/book/"
        self.log = open(os.path.join(root, "radicale.log"), "wb")
        self.process = subprocess.Popen(
            [SERVER_PYTHON, "-m", "radicale", "--storage-filesystem-folder", self.storage,
             "--auth-type", "none", "--server-hosts", f"127.0.0.1:{self.port}"],
            stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                check(self.process.poll() is None and time.monotonic() < deadline,
                      "Radicale did not start")
                time.sleep(0.1)

    def request(self, method, url, body=None, headers=None):
        auth = base64.b64encode(f"{USER}:x".encode()).decode()
        request = urllib.request.Request(url, data=body, method=method,
                                         headers={"Authorization": f"Basic {auth}",
                                                  **(headers or {})})
        with urllib.request.urlopen(request, timeout=60) as answer:
            return answer.status

    def make_book(self):
        body = ('<?xml version="1.0"?><mkcol xmlns="DAV:" '
                'xmlns:CR="urn:ietf:params:xml:ns:carddav"><set><prop><resourcetype>'
                '<collection/><CR:addressbook/></resourcetype></prop></set></mkcol>')
        check(self.request("MKCOL", self.url, body.encode(),
                           {"Content-Type": "application/xml"}) == 201, "MKCOL")

    def held(self):
        """Name -> (bytes, mtime) of every card the server holds."""
        folder = os.path.join(self.storage, "collection-root", USER, "book")
        cards = {}
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if not name.startswith(".") and os.path.isfile(path):
                with open(path, "rb") as f:
                    cards[name] = (f.read(), os.stat(path).st_mtime_ns)
        return cards

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def generated_list(count):
    rng = random.Random(20261225)
    lasts = ["Baker", "Crane", "M\u00fcller", "Olsen", "Young"]
    firsts = ["Ada", "Bo", "Cy", "Dee", "Eve", "Finn", "Gus", "Hana", "Ivo", "Jo", "Zo\u00eb"]
    contacts = []
    for i in range(count):
        # Unique last names of letters only, which the console's remove takes.
        suffix = "".join(chr(ord("a") + i // 26 ** k % 26) for k in (2, 1, 0))
        last = f"{rng.choice(lasts)}{suffix}"
        first = rng.choice(firsts)
        phone = f"555{rng.randrange(10**7):07d}"
        email = f"{first.lower()[:2]}.{i}@ex.org"
        attributes = [("email", email)]
        if i % 3 == 0:
            attributes.append(("nickname", f"nick{i}"))
        if i % 7 == 0:
            attributes.append(("email work", f"w{i}@work.example"))
        contacts.append((last, first, phone, attributes))
    return contacts


def contacts_file(contacts):
    parts = ["<contacts>\n"]
    for last, first, phone, attributes in contacts:
        parts.append(f"\t<contact>\n\t\t<lastname>{last}</lastname>\n"
                     f"\t\t<firstname>{first}</firstname>\n\t\t<phone>{phone}</phone>\n")
        parts += [f"\t\t<{n}>{v}</{n}>\n" for n, v in attributes]
        parts.append("\t</contact>\n")
    parts.append("</contacts>\n")
    return "".join(parts).encode()


def photo_card(uid, last, first):
    lines = ["BEGIN:VCARD", "VERSION:3.0", f"UID:{uid}", f"FN:{first} {last}",
             f"N:{last};{first};;;", "TEL;TYPE=CELL:5550199", f"EMAIL:{LONG_EMAIL}",
             "EMAIL:jane@ex.org", f"PHOTO;ENCODING=b;TYPE=JPEG:{PHOTO}", "END:VCARD"]
    return "".join(line + "\r\n" for line in lines).encode()


class Session:
    def __init__(self, build, root, server):
        self.build = build
        self.root = root
        self.server = server
        self.list = os.path.join(root, "contacts.xml")
        self.book = os.path.join(root, "book")
        self.config = os.path.join(root, "vdirsyncer.conf")
        with open(self.config, "w") as f:
            f.write(f"""[general]
status_path = "{root}/status/"

[pair book]
a = "book_local"
b = "book_remote"
collections = null

[storage book_local]
type = "filesystem"
path = "{self.book}/"
fileext = ".vcf"

[storage book_remote]
type = "carddav"
url = "{server.url}"
username = "{USER}"
password = "x"
""")
        self.rows = []

    def sync(self):
        started = time.monotonic()
        done = subprocess.run([os.path.join(self.build, "contacts-sync"), "--config", self.config,
                               "--pair", "book", self.list, self.book], capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=600)
        took = time.monotonic() - started
        said = done.stderr.decode("utf-8", "replace")
        check(done.returncode == 0, f"contacts-sync: status {done.returncode}\n{said}")
        return said, took

    def folder(self):
        cards = {}
        for name in os.listdir(self.book):
            if name.endswith(".vcf"):
                path = os.path.join(self.book, name)
                facts = os.stat(path)
                with open(path, "rb") as f:
                    cards[name] = (f.read(), facts.st_ino, facts.st_mtime_ns)
        return cards

    def contacts_session(self, typed):
        # The console takes file names of up to 29 bytes: the list by its own name.
        done = subprocess.run([os.path.join(self.build, "contacts"), "contacts.xml"],
                              input=typed.encode(), capture_output=True, timeout=60, cwd=self.root)
        check(done.returncode == 0, f"contacts: {done.returncode}")
        return done.stdout.decode("utf-8", "replace")

    def row(self, step, took, what):
        self.rows.append((step, len(self.server.held()), took, what))
        print(f"{step}: the server holds {self.rows[-1][1]} cards ({took:.1f} s); {what}",
              flush=True)


def uploads(said):
    return [line for line in said.splitlines()
            if "Copying" in line or "Deleting" in line or "Updating" in line]


def khard_check(session, contacts):
    config = os.path.join(session.root, "khard.conf")
    with open(config, "w") as f:
        f.write(f"[addressbooks]\n[[book]]\npath = {session.book}/\n\n[general]\n"
                "default_action = list\neditor = /bin/true\nmerge_editor = /bin/true\n")
    listed = {}
    for command in ("list", "phone", "email"):
        done = subprocess.run(["khard", "-c", config, command, "--parsable"],
                              capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
        check(done.returncode == 0, f"khard {command}: {done.stderr!r}")
        listed[command] = done.stdout.decode().splitlines()
    names = sorted(line.split("\t")[1] for line in listed["list"])
    phones = sorted(tuple(line.split("\t")[:2]) for line in listed["phone"])
    emails = sorted(tuple(line.split("\t")[:3]) for line in listed["email"]
                    if not line.startswith("searching"))
    check(names == sorted(f"{c[1]} {c[0]}" for c in contacts), "khard's names")
    check(phones == sorted((c[2], f"{c[1]} {c[0]}") for c in contacts), "khard's phones")
    # `email` and `email work` are both EMAIL, the second with TYPE=work; khard
    # calls an untyped address "internet".
    kinds = {"email": "internet", "email work": "work"}
    wanted = sorted((v, f"{c[1]} {c[0]}", kinds[n]) for c in contacts for n, v in c[3]
                    if n in kinds)
    check(emails == wanted, "khard's e-mail addresses and their types")


def run_session(build, root):
    server = Server(root)
    try:
        server.make_book()
        session = Session(build, root, server)
        contacts = generated_list(COUNT)
        with open(session.list, "wb") as f:
            f.write(contacts_file(contacts))

        said, took = session.sync()
        check(len(server.held()) == COUNT, f"{len(server.held())} cards on the server")
        check(f"vdir: 0 kept, {COUNT} added, 0 removed, 0 not in the list" in said, said)
        session.row("1. push and sync 1,000 contacts", took, "1,000 cards, one per contact")
        khard_check(session, contacts)
        session.row("2. khard reads the folder", 0.0,
                    "every contact with its names, phone and e-mail addresses")

        held, folder = server.held(), session.folder()
        with open(session.list, "rb") as f:
            pulled = f.read()
        said, took = session.sync()
        check(server.held() == held, "the second run changed the server")
        check(session.folder() == folder, "the second run rewrote a card file")
        check(not uploads(said), f"the second run uploaded: {uploads(said)}")
        check(f"vdir: {COUNT} kept, 0 added, 0 removed, 0 not in the list" in said, said)
        with open(session.list, "rb") as f:
            check(f.read() == pulled, "the second pull changed the list")
        session.row("3. the same run again", took, "unchanged: no card rewritten, none uploaded")

        server.request("PUT", server.url + "put-1.vcf", photo_card(PUT_UID, "Doe", "Jane"),
                       {"Content-Type": "text/vcard"})
        said, took = session.sync()
        with open(session.list, "rb") as f:
            text = f.read().decode()
        check("<lastname>Doe</lastname>" in text and "jane@ex.org" in text, "the PUT card")
        check(LONG_EMAIL not in text, "the long e-mail in the list")
        session.row("4. a card PUT on the server", took, "1,001 cards; the card is in the list")

        held = server.held()
        shown = session.contacts_session("v\ncontacts.xml\nq\n")
        check(shown.count("Contacts saved successfully.") == 1, shown)
        said, took = session.sync()
        check(server.held() == held, "load, save and sync changed the server's bytes")
        check(not uploads(said), f"uploaded: {uploads(said)}")
        session.row("5. loaded in contacts, saved, synced", took,
                    "every card byte for byte as before, the photo card too")

        removed = next(c for c in contacts[500:] if c[0].isascii())
        shown = session.contacts_session(f"r\n{removed[0]}\nv\ncontacts.xml\nq\n")
        check("Contacts saved successfully." in shown and "not found" not in shown, shown)
        other = photo_card(OTHER_UID, "Other", "Program").replace(
            f"EMAIL:{LONG_EMAIL}\r\n".encode(), b"")
        with open(os.path.join(session.book, "other-program.vcf"), "wb") as f:
            f.write(other)
        said, took = session.sync()
        held = server.held()
        check(len(held) == COUNT + 1, f"{len(held)} cards after the removal")
        check(not any(removed[0].encode() in data for data, _ in held.values()),
              "the removed contact is still on the server")
        check(any(OTHER_UID.encode() in data for data, _ in held.values()),
              "the other program's card did not survive")
        with open(session.list, "rb") as f:
            check(b"<lastname>Other</lastname>" in f.read(), "the other card is not in the list")
        session.row("6. a contact removed, a card put in the folder", took,
                    "1,001 cards: the contact's card gone, the other program's card kept")
    finally:
        server.stop()
    return session.rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()
    reason = skip_reason()
    if reason:
        print(f"skipped: {reason}")
        sys.exit(77)
    with tempfile.TemporaryDirectory(prefix="sync-sessions-") as root:
        try:
            rows = run_session(os.path.abspath(args.build_dir), root)
        except Failed as fault:
            print(f"FAILED: {fault}")
            sys.exit(1)
    print("\n| step | cards on the server | seconds | what |\n| --- | ---: | ---: | --- |")
    for step, cards, took, what in rows:
        print(f"| {step} | {cards} | {took:.1f} | {what} |")


if __name__ == "__main__":
    main()
