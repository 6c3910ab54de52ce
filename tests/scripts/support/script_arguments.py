# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line every test script is given by CTest."""

import argparse
import os


def program_path():
    """The absolute path of the program under test, from --program. CTest also
    passes --build-dir and --source-dir, which a script may not need."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    return os.path.abspath(parser.parse_args().program)
