# SPDX-License-Identifier: GPL-3.0-or-later
"""Contacts files written out as the save writes them, from texts, for the
tests that need a small list of their own; and the check the table scripts
share."""


def contact(last, first, phone, *attributes):
    """One contact element: the three fixed fields, then (name, value) pairs."""
    inner = "".join(f"\t\t<{name}>{value}</{name}>\n" for name, value in attributes)
    return (f"\t<contact>\n\t\t<lastname>{last}</lastname>\n\t\t<firstname>{first}</firstname>\n"
            f"\t\t<phone>{phone}</phone>\n{inner}\t</contact>\n")


def contacts_file(*contacts):
    return "<contacts>\n" + "".join(contacts) + "</contacts>\n"


class Failed(Exception):
    """A case's fault, with what was wrong."""


def check(condition, what):
    if not condition:
        raise Failed(what)


def run_cases(cases, prefix, setup):
    """Runs each case (a function of what `setup(root)` gives) in a scratch
    folder of its own, prints each result and ends with the suite's status."""
    import sys
    import tempfile
    failed = 0
    for case in cases:
        with tempfile.TemporaryDirectory(prefix=prefix) as root:
            try:
                case(setup(case, root))
                print(f"{case.__name__}: passed")
            except Failed as fault:
                failed += 1
                print(f"{case.__name__}: FAILED: {fault}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)
