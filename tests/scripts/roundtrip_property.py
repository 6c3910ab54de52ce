#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What is saved is what is loaded back: generated console sessions.

Each session is drawn from its own seed. It adds contacts typed at the console
(texts drawn from every byte class the console accepts, at every length up to
its limits, '>' where it is accepted, 0 to 25 attributes, attribute names that
cannot read back typed first and refused, many equal last names), lists them
and saves them under a generated file name. A second process loads that file
into its empty list by the same typed name, lists it and saves it again. The
first listing must be the list a model of the ordered list expects, the second
listing must equal the first, and the second file must hold the same bytes as
the first.

A failure prints the seed and the session's number: --seed S --session N
replays that session alone and keeps its folder.
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

DEFAULT_SEED = 20261224
DEFAULT_SESSIONS = 150
TIMEOUT_SECONDS = 120

NAME_LIMIT = 24  # last and first names, attribute names and values
PHONE_LIMIT = 19
FILE_NAME_LIMIT = 29
MAX_ATTRIBUTES = 25

PROMPT = b"What action would you like to perform?\n"
SAVE_PROMPT = b"Enter the name a file to save to:"
SAVED = b"Contacts saved successfully.\n"
LOADED = b"Contacts loaded successfully.\n"
BAD_ATTRIBUTE_NAME = b"Invalid attribute name.  Please re-enter: "

REFUSED = set(b"!#$%&()*+-<=@[]^_`{}~")
DIGITS = bytes(range(0x30, 0x3A))
WHITE_SPACE = b" \t\n\v\f\r"
FIXED_NAMES = (b"lastname", b"firstname", b"phone")

# The byte classes the console takes in a text; digits only where allowed.
CLASSES = {
    "letters": bytes(range(0x41, 0x5B)) + bytes(range(0x61, 0x7B)),
    "blanks": b" \t",
    "marks": b"\"',./:;>?\\|",
    "controls": bytes(c for c in range(0x01, 0x20) if c != 0x0A) + b"\x7f",
    "high": bytes(range(0x80, 0x100)),
    "nul": b"\x00",
    "digits": DIGITS,
}
# The bytes a generated file name is made of: no '/' (it would name a folder)
# and no NUL (it would end the name), but the characters refused in texts.
FILE_NAME_BYTES = (CLASSES["letters"] + DIGITS + b" _-.@!#%+=~,;'\"" + bytes(range(0x80, 0x100)))


def draw_length(rng, limit):
    """Every length from 0 to the limit; the two ends a little more often."""
    roll = rng.random()
    if roll < 0.1:
        return 0
    if roll < 0.2:
        return limit
    return rng.randint(0, limit)


def draw_text(rng, limit, digits, seen):
    """A text the console accepts: one or two byte classes per text, so that
    each class is also met alone. The NUL stays rare: it ends the text."""
    names = [name for name in CLASSES if digits or name != "digits"]
    weights = [0.2 if name == "nul" else 1.0 for name in names]
    chosen = rng.choices(names, weights, k=rng.randint(1, 2))
    pool = b"".join(CLASSES[name] for name in chosen)
    text = bytes(rng.choice(pool) for _ in range(draw_length(rng, limit)))
    seen.add(f"length {len(text)} of {limit}")
    for name in CLASSES:
        if any(byte in CLASSES[name] for byte in text):
            seen.add(name)
    return text


def stored(text):
    """What the program keeps of a typed text: up to its first NUL."""
    return text.split(b"\x00")[0]


def reads_back(name):
    kept = stored(name)
    return (kept != b"" and not kept.startswith(b"/") and b">" not in kept
            and kept not in FIXED_NAMES)


def draw_refused_attribute_name(rng):
    return rng.choice([b"", b"/", b"/x y", b"a>b", b">", b"lastname", b"firstname", b"phone",
                       b"\x00abc"])


def draw_attribute_name(rng, seen):
    for _ in range(100):
        name = draw_text(rng, NAME_LIMIT, False, seen)
        if reads_back(name):
            return name
    return b"note"


def draw_file_name(rng):
    """A name of 1 to 29 bytes that begins and ends with no white space, often
    of 29 and often with blanks, '_' and '-' inside; typed with white space
    around it now and then, which the program trims."""
    length = FILE_NAME_LIMIT if rng.random() < 0.4 else rng.randint(1, FILE_NAME_LIMIT)
    middle = bytes(rng.choice(FILE_NAME_BYTES) for _ in range(length))
    if length >= 3:
        inside = bytearray(middle)
        for byte in rng.sample(b" _-", rng.randint(0, 3)):
            inside[rng.randint(1, length - 2)] = byte
        middle = bytes(inside)
    name = middle
    if name[0] in WHITE_SPACE or name in (b".", b".."):
        name = b"x" + name[1:]
    if name[-1] in WHITE_SPACE:
        name = name[:-1] + b"x"
    around = [b"", b" ", b"\t", b"  \t "]
    return name, rng.choice(around) + name + rng.choice(around)


def draw_session(rng, seen):
    """The first process's keystrokes, the contacts it adds, the file's name
    and how it is typed."""
    last_names = [draw_text(rng, NAME_LIMIT, False, seen) for _ in range(rng.randint(1, 4))]
    keys = bytearray()
    contacts = []
    for _ in range(rng.randint(0, 12)):
        if rng.random() < 0.7:
            last = rng.choice(last_names)
        else:
            last = draw_text(rng, NAME_LIMIT, False, seen)
        first = draw_text(rng, NAME_LIMIT, False, seen)
        phone = draw_text(rng, PHONE_LIMIT, True, seen)
        keys += b"A\n" + last + b"\n" + first + b"\n" + phone + b"\n"
        attributes = []
        count = rng.randint(0, MAX_ATTRIBUTES)
        for _ in range(count):
            keys += b"y\n"
            if rng.random() < 0.1:
                keys += draw_refused_attribute_name(rng) + b"\n"
            name = draw_attribute_name(rng, seen)
            value = draw_text(rng, NAME_LIMIT, True, seen)
            keys += name + b"\n" + value + b"\n"
            attributes.append((stored(name), stored(value)))
        if count < MAX_ATTRIBUTES:
            keys += b"N\n"
        contacts.append((stored(last), stored(first), stored(phone), attributes))
        seen.add(f"attributes {count}")
    name, typed = draw_file_name(rng)
    keys += b"D\nV\n" + typed + b"\nQ\n"
    return bytes(keys), contacts, name, typed


def model_listing(contacts):
    """The listing of the ordered list after these adds: each goes before the
    first contact whose last name is greater or equal, compared as bytes."""
    ordered = []
    for contact in contacts:
        place = next((i for i, other in enumerate(ordered) if other[0] >= contact[0]),
                     len(ordered))
        ordered.insert(place, contact)
    if not ordered:
        return b"The list is empty\n"
    out = bytearray()
    for last, first, phone, attributes in ordered:
        out += b"\nLast Name: " + last + b"\nFirst Name: " + first
        out += b"\nPhone Number: " + phone + b"\n"
        for name, value in attributes:
            out += name + b": " + value + b"\n"
    return bytes(out + b"\n")


def listing_before_save(output):
    """The listing printed just before the save's prompt."""
    end = output.rfind(PROMPT + SAVE_PROMPT)
    if end < 0:
        return None
    start = output.rfind(PROMPT, 0, end)
    return output[start + len(PROMPT):end] if start >= 0 else None


def run(program, folder, keys):
    result = subprocess.run([program], input=keys, cwd=folder, capture_output=True,
                            timeout=TIMEOUT_SECONDS,
                            env={"PATH": os.environ.get("PATH", ""), "HOME": folder,
                                 "LC_ALL": "C"})
    return result.returncode, result.stdout, result.stderr


def check_session(program, seed, number, keep=False):
    """Runs one session; gives (faults, figures)."""
    seen = set()
    rng = random.Random(f"{seed}:{number}")
    keys, contacts, name, typed = draw_session(rng, seen)
    figures = {"contacts": len(contacts), "bytes": 0, "seen": seen, "name": name}
    folder = tempfile.mkdtemp(prefix=f"contacts-roundtrip-{number}-")
    faults = []
    try:
        status, first_output, stderr = run(program, folder, keys)
        if status != 0 or stderr:
            faults.append(f"first process: status {status}, stderr {stderr[:300]!r}")
        if SAVED not in first_output:
            faults.append("first process: the save did not succeed")
        first_listing = listing_before_save(first_output)
        if first_listing != model_listing(contacts):
            faults.append("first process: the listing is not the model's")
        path = os.path.join(folder, os.fsdecode(name))
        if not os.path.isfile(path):
            return faults + [f"no file named {name!r} after the save typed as {typed!r}"], figures
        with open(path, "rb") as saved:
            first_file = saved.read()
        figures["bytes"] = len(first_file)
        again = b"again.xml"
        status, second_output, stderr = run(program, folder,
                                             b"L\n" + typed + b"\nD\nV\n" + again + b"\nQ\n")
        if status != 0 or stderr:
            faults.append(f"second process: status {status}, stderr {stderr[:300]!r}")
        if LOADED not in second_output:
            faults.append("second process: the load did not succeed")
        if listing_before_save(second_output) != first_listing:
            faults.append("second process: the listing differs from the first")
        with open(os.path.join(folder, os.fsdecode(again)), "rb") as resaved:
            if resaved.read() != first_file:
                faults.append("the second save wrote other bytes than the first")
    except (OSError, subprocess.TimeoutExpired) as error:
        faults.append(f"cannot run: {error}")
    finally:
        if keep or faults:
            print(f"session {number}: folder kept at {folder}")
        else:
            shutil.rmtree(folder)
    return faults, figures


def coverage_gaps(seen, names):
    """What the sessions never drew, so that a weakened generator shows."""
    wanted = set(CLASSES) | {f"attributes {count}" for count in range(MAX_ATTRIBUTES + 1)}
    for limit in (NAME_LIMIT, PHONE_LIMIT):
        wanted |= {f"length {length} of {limit}" for length in range(limit + 1)}
    gaps = sorted(wanted - seen)
    if not any(len(name) == FILE_NAME_LIMIT for name in names):
        gaps.append("a file name of 29 bytes")
    for byte in b" _-":
        if not any(byte in name[1:-1] for name in names):
            gaps.append(f"a file name with {chr(byte)!r} inside")
    return gaps


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("--sessions", type=int, default=DEFAULT_SESSIONS)
    parser.add_argument("--session", type=int, help="replay this session alone")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    numbers = [args.session] if args.session is not None else range(args.sessions)
    keep = args.session is not None
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda n: (n, check_session(program, args.seed, n, keep)),
                                numbers))
    failed = 0
    seen = set()
    names = []
    contacts = 0
    saved_bytes = 0
    for number, (faults, figures) in results:
        seen |= figures["seen"]
        names.append(figures["name"])
        contacts += figures["contacts"]
        saved_bytes += figures["bytes"]
        if faults:
            failed += 1
            print(f"FAIL seed {args.seed} session {number} "
                  f"(replay: --seed {args.seed} --session {number}):")
            for fault in faults:
                print("   ", fault)
    print(f"seed {args.seed}: {len(results)} sessions, {contacts} contacts, {saved_bytes} bytes "
          f"saved and reloaded; {len(results) - failed} sessions gave the same listing and the "
          f"same bytes again, {failed} did not")
    gaps = coverage_gaps(seen, names) if args.session is None else []
    if gaps:
        print("the sessions never drew:", ", ".join(gaps))
    return 1 if failed or gaps else 0


if __name__ == "__main__":
    sys.exit(main())
