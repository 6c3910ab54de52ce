#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Run one transcript case against the contacts program.

Usage: run_transcript.py PROGRAM CASE_DIR

A case directory holds:
  input      the exact bytes typed at the keyboard; they become stdin (a file, never a tty)
  output     the exact bytes the program must print on stdout
  status     optional: the expected exit status (default 0)
  files/     optional: a tree copied into a fresh, empty working directory before the run
  after/     optional: the exact tree expected in the working directory afterwards;
             without it the tree must still be files/ unchanged (or empty)
  timeout    optional: seconds before the program is killed (default 20)
  setup.sh   optional: run with bash in the working directory after files/ is copied and
             before the program starts (symlinks, fifos, odd permissions...)
  fault      only in harness self-test cases: the fault the case is built to show
             (output, status, file-different, file-extra, file-missing, timeout, wrapper)

Exit status: 0 when the case passes, 1 when it fails, 2 on a wrong command line.

A run that cannot be judged (no program, no output file, a failing setup.sh, a self-test
case that fails for some other reason than its `fault`) ends the runner with SIGABRT, so that CTest
reports it as an error even for tests registered WILL_FAIL.

If TRANSCRIPT_WRAPPER is set (for instance "valgrind --leak-check=full
--errors-for-leak-kinds=definite --error-exitcode=99 -q"), the program is run under it and
the timeout is ten times longer. Status 99 under a wrapper is reported as errors found by
the wrapper.
"""

import os
import resource
import selectors
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

DEFAULT_TIMEOUT = 20.0
WRAPPER_TIMEOUT_FACTOR = 10
WRAPPER_ERROR_STATUS = 99
# Beyond this many bytes past the expected output the program is taken to be looping.
OUTPUT_SLACK = 1 << 20
STDERR_LIMIT = 1 << 20
SHOWN_STDERR = 16 << 10
CONTEXT_LINES = 2
SHOWN_LINE_WIDTH = 160

# Variables handed on to the program; everything else is dropped.
PASSED_ENV = (
    "PATH",
    "ASAN_OPTIONS",
    "UBSAN_OPTIONS",
    "LSAN_OPTIONS",
    "VALGRIND_OPTS",
    "VALGRIND_LIB",
)

KNOWN_FAULTS = {
    "output",
    "status",
    "file-different",
    "file-extra",
    "file-missing",
    "timeout",
    "wrapper",
}


class CaseError(Exception):
    """The case directory itself is unusable."""


def broken_case(message):
    """Report a case that cannot be judged and end so that WILL_FAIL cannot hide it."""
    sys.stdout.flush()
    print(f"ERROR: {message}", file=sys.stderr)
    sys.stderr.flush()
    try:
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    except (ValueError, OSError):
        pass
    os.abort()


# ---------------------------------------------------------------------------------------
# Showing bytes


def escape(data):
    """Escape bytes the way repr() does, one output char per printable byte."""
    out = []
    for b in data:
        if b == 0x5C:
            out.append("\\\\")
        elif b == 0x0A:
            out.append("\\n")
        elif b == 0x09:
            out.append("\\t")
        elif b == 0x0D:
            out.append("\\r")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append(f"\\x{b:02x}")
    return "".join(out)


def line_col(data, offset):
    line = data.count(b"\n", 0, offset) + 1
    col = offset - (data.rfind(b"\n", 0, offset) + 1) + 1
    return line, col


def context(data, offset, label):
    """Lines of `data` around `offset`, escaped, with the line holding it marked."""
    lines = data.splitlines(keepends=True)
    starts = []
    pos = 0
    for ln in lines:
        starts.append(pos)
        pos += len(ln)
    # Index of the line holding the offset; at the very end, the last line (or none).
    idx = len(lines)
    for i, s in enumerate(starts):
        if s <= offset < s + len(lines[i]):
            idx = i
            break
    out = [f"  {label} ({len(data)} bytes):"]
    if not lines:
        out.append("    (empty)")
        return out
    first = max(0, idx - CONTEXT_LINES)
    last = min(len(lines), idx + CONTEXT_LINES + 1)
    if first > 0:
        out.append("      ...")
    for i in range(first, last):
        text = escape(lines[i])
        if i == idx:
            caret = len(escape(lines[i][: offset - starts[i]]))
            lead = 0
            if len(text) > SHOWN_LINE_WIDTH:
                lead = max(0, caret - SHOWN_LINE_WIDTH // 2)
                text = text[lead : lead + SHOWN_LINE_WIDTH]
            out.append(f"    > '{text}'")
            out.append("       " + " " * (caret - lead) + "^")
        else:
            if len(text) > SHOWN_LINE_WIDTH:
                text = text[:SHOWN_LINE_WIDTH] + "..."
            out.append(f"      '{text}'")
    if idx == len(lines):
        out.append("    > (end of data)")
    if last < len(lines):
        out.append("      ...")
    return out


def head(data):
    """The first lines of a file nobody expected, escaped."""
    lines = data.splitlines(keepends=True)
    out = [f"  its contents ({len(data)} bytes):"]
    for ln in lines[: 2 * CONTEXT_LINES + 1]:
        text = escape(ln)
        if len(text) > SHOWN_LINE_WIDTH:
            text = text[:SHOWN_LINE_WIDTH] + "..."
        out.append(f"      '{text}'")
    if len(lines) > 2 * CONTEXT_LINES + 1:
        out.append("      ...")
    return out


def first_difference(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            return i
    return n if len(a) != len(b) else None


def describe_difference(expected, actual):
    offset = first_difference(expected, actual)
    line, col = line_col(expected, offset)
    out = [
        f"  first difference at byte {offset} (line {line}, column {col});"
        f" expected {len(expected)} bytes, got {len(actual)} bytes"
    ]
    if offset == len(actual):
        out.append(f"  the actual data stops early: {len(expected) - offset} bytes missing")
    elif offset == len(expected):
        out.append(f"  the actual data goes on: {len(actual) - offset} extra bytes")
    out += context(expected, offset, "expected")
    out += context(actual, offset, "actual")
    return out


# ---------------------------------------------------------------------------------------
# File trees


def snapshot(root):
    """Map each non-directory entry under root (relative path) to (kind, data)."""
    tree = {}
    if root is None or not os.path.isdir(root):
        return tree
    for dirpath, dirnames, filenames in os.walk(root, followlinks=False):
        names = list(filenames)
        # os.walk lists symlinks to directories among dirnames; they are entries too.
        for d in list(dirnames):
            if os.path.islink(os.path.join(dirpath, d)):
                names.append(d)
                dirnames.remove(d)
        for name in names:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            st = os.lstat(full)
            if stat.S_ISLNK(st.st_mode):
                tree[rel] = ("symlink", os.readlink(full).encode())
            elif stat.S_ISREG(st.st_mode):
                with open(full, "rb") as f:
                    tree[rel] = ("file", f.read())
            elif stat.S_ISFIFO(st.st_mode):
                tree[rel] = ("fifo", b"")
            elif stat.S_ISSOCK(st.st_mode):
                tree[rel] = ("socket", b"")
            else:
                tree[rel] = ("special", b"")
    return tree


def compare_trees(expected, actual, exempt):
    """Return (faults, report lines). `exempt` holds special entries setup.sh made."""
    faults = []
    report = []
    for rel in sorted(set(expected) | set(actual)):
        if rel not in expected:
            if rel in exempt and exempt[rel][0] == actual[rel][0]:
                continue
            kind, data = actual[rel]
            faults.append("file-extra")
            report.append(f"FAIL: unexpected {kind} left in the working directory: {rel}")
            if kind == "file":
                report += head(data)
        elif rel not in actual:
            faults.append("file-missing")
            report.append(f"FAIL: expected {expected[rel][0]} is missing: {rel}")
        else:
            ekind, edata = expected[rel]
            akind, adata = actual[rel]
            if ekind != akind:
                faults.append("file-different")
                report.append(f"FAIL: {rel}: expected a {ekind}, found a {akind}")
            elif edata != adata:
                faults.append("file-different")
                if ekind == "symlink":
                    report.append(
                        f"FAIL: symlink {rel} points to {adata.decode(errors='replace')!r},"
                        f" expected {edata.decode(errors='replace')!r}"
                    )
                else:
                    report.append(f"FAIL: file {rel} differs from the expected one")
                    report += describe_difference(edata, adata)
    return faults, report


def make_removable(root):
    for dirpath, dirnames, _ in os.walk(root, followlinks=False):
        for d in dirnames:
            full = os.path.join(dirpath, d)
            if not os.path.islink(full):
                try:
                    os.chmod(full, 0o700)
                except OSError:
                    pass


# ---------------------------------------------------------------------------------------
# Running


def exited_unreaped(pid):
    """True once the child has ended, leaving it unreaped (its id still taken)."""
    info = os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
    return info is not None


def run_program(cmd, stdin_path, cwd, env, timeout, output_limit):
    """Run cmd; return (status or None, stdout, stderr, note)."""
    with open(stdin_path, "rb") as stdin:
        proc = subprocess.Popen(
            cmd,
            stdin=stdin,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            cwd=cwd,
            env=env,
            start_new_session=True,
        )
    out = bytearray()
    err = bytearray()
    note = None
    deadline = time.monotonic() + timeout
    sel = selectors.DefaultSelector()
    sel.register(proc.stdout, selectors.EVENT_READ, out)
    sel.register(proc.stderr, selectors.EVENT_READ, err)

    def kill():
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    try:
        while sel.get_map():
            left = deadline - time.monotonic()
            if left <= 0:
                note = "timeout"
                kill()
                break
            for key, _ in sel.select(left):
                chunk = os.read(key.fd, 65536)
                if not chunk:
                    sel.unregister(key.fileobj)
                    continue
                buf = key.data
                if buf is err:
                    room = STDERR_LIMIT - len(err)
                    if room > 0:
                        err += chunk[:room]
                else:
                    out += chunk
                    if len(out) > output_limit:
                        note = "output-limit"
                        kill()
                        sel.unregister(key.fileobj)
                        break
            if note:
                break
        if not note:
            # Both pipes are closed; the program should be gone or about to be.
            while not exited_unreaped(proc.pid):
                if time.monotonic() >= deadline:
                    note = "timeout"
                    break
                time.sleep(0.005)
        # Kill the whole group before reaping the program, while its id is still taken:
        # nothing it started may outlive the case.
        kill()
        proc.wait()
    finally:
        if proc.returncode is None:
            kill()
            proc.wait()
        sel.close()
        proc.stdout.close()
        proc.stderr.close()
    return proc.returncode, bytes(out), bytes(err), note


def describe_status(code):
    if code is None:
        return "none"
    if code < 0:
        try:
            name = signal.Signals(-code).name
        except ValueError:
            name = "unknown signal"
        return f"killed by {name} ({-code})"
    return str(code)


def read_text(path, what):
    try:
        with open(path, "r", encoding="utf-8") as f:
            return f.read().strip()
    except (OSError, UnicodeDecodeError) as e:
        raise CaseError(f"cannot read {what} file {path}: {e}")


def read_number(case_dir, name, kind, default, what):
    """The number held by the case's optional file `name`, or `default`."""
    path = os.path.join(case_dir, name)
    if not os.path.exists(path):
        return default
    text = read_text(path, name)
    try:
        return kind(text)
    except ValueError:
        raise CaseError(f"{name} file holds {text!r}, not {what}")


def run_case(program, case_dir):
    """Run the case; return (faults, report lines, stderr of the program)."""
    input_path = os.path.join(case_dir, "input")
    output_path = os.path.join(case_dir, "output")
    files_dir = os.path.join(case_dir, "files")
    after_dir = os.path.join(case_dir, "after")
    setup = os.path.join(case_dir, "setup.sh")
    for required in (input_path, output_path):
        if not os.path.isfile(required):
            raise CaseError(f"{required} is missing")
    with open(output_path, "rb") as f:
        expected_output = f.read()

    expected_status = read_number(case_dir, "status", int, 0, "a number")
    timeout = read_number(case_dir, "timeout", float, DEFAULT_TIMEOUT, "a number of seconds")

    wrapper = shlex.split(os.environ.get("TRANSCRIPT_WRAPPER", ""))
    if wrapper:
        timeout *= WRAPPER_TIMEOUT_FACTOR

    if os.path.exists(files_dir) and not os.path.isdir(files_dir):
        raise CaseError(f"{files_dir} is not a directory")
    if os.path.exists(after_dir) and not os.path.isdir(after_dir):
        raise CaseError(f"{after_dir} is not a directory")
    expected_tree = snapshot(after_dir if os.path.isdir(after_dir) else files_dir)

    scratch = tempfile.mkdtemp(prefix="contacts-transcript-")
    try:
        work = os.path.join(scratch, "work")
        if os.path.isdir(files_dir):
            shutil.copytree(files_dir, work, symlinks=True)
        else:
            os.mkdir(work)

        env = {k: os.environ[k] for k in PASSED_ENV if k in os.environ}
        env.setdefault("PATH", os.defpath)
        env["HOME"] = work
        env["LC_ALL"] = "C"

        exempt = {}
        if os.path.isfile(setup):
            res = subprocess.run(
                ["bash", os.path.abspath(setup)],
                cwd=work,
                env=env,
                stdin=subprocess.DEVNULL,
                capture_output=True,
                timeout=60,
            )
            if res.returncode != 0:
                raise CaseError(
                    f"setup.sh failed with status {res.returncode}:\n"
                    + res.stdout.decode(errors="replace")
                    + res.stderr.decode(errors="replace")
                )
            # The tree in after/ cannot hold fifos or sockets; those setup.sh made are
            # left out of the comparison as long as they are still there.
            exempt = {
                rel: v
                for rel, v in snapshot(work).items()
                if v[0] not in ("file", "symlink") and rel not in expected_tree
            }

        cmd = wrapper + [os.path.abspath(program)]
        status, output, stderr, note = run_program(
            cmd,
            os.path.abspath(input_path),
            work,
            env,
            timeout,
            len(expected_output) + OUTPUT_SLACK,
        )

        faults = []
        report = []
        if note == "timeout":
            faults.append("timeout")
            report.append(f"FAIL: the program did not finish within {timeout:g} s; killed")
        elif note == "output-limit":
            report.append(
                f"FAIL: the program printed more than {len(expected_output) + OUTPUT_SLACK}"
                " bytes; killed as looping"
            )

        if output != expected_output:
            faults.append("output")
            report.append("FAIL: output differs from the expected output")
            report += describe_difference(expected_output, output)

        if note != "timeout" and note != "output-limit" and status != expected_status:
            if wrapper and status == WRAPPER_ERROR_STATUS:
                faults.append("wrapper")
                report.append(
                    f"FAIL: valgrind reported errors (status {WRAPPER_ERROR_STATUS} under"
                    f" {wrapper[0]}); its report is in the stderr below"
                )
            else:
                faults.append("status")
                report.append(
                    f"FAIL: exit status: expected {expected_status},"
                    f" got {describe_status(status)}"
                )

        tree_faults, tree_report = compare_trees(expected_tree, snapshot(work), exempt)
        faults += tree_faults
        report += tree_report
        return faults, report, stderr
    finally:
        make_removable(scratch)
        shutil.rmtree(scratch, ignore_errors=True)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, case_dir = argv[1], argv[2]
    if not os.path.isfile(program) or not os.access(program, os.X_OK):
        broken_case(f"{program} is not an executable file")
    if not os.path.isdir(case_dir):
        broken_case(f"{case_dir} is not a case directory")

    intended = None
    fault_path = os.path.join(case_dir, "fault")
    try:
        if os.path.exists(fault_path):
            intended = set(read_text(fault_path, "fault").split())
            unknown = intended - KNOWN_FAULTS
            if not intended or unknown:
                raise CaseError(
                    f"fault file names {sorted(unknown) or 'nothing'};"
                    f" known faults: {', '.join(sorted(KNOWN_FAULTS))}"
                )
        faults, report, stderr = run_case(program, case_dir)
    except CaseError as e:
        broken_case(f"case {case_dir}: {e}")
    except Exception as e:  # anything unexpected is a harness problem, not a verdict
        import traceback

        traceback.print_exc()
        broken_case(f"case {case_dir}: the runner failed: {e}")

    name = os.path.basename(os.path.normpath(case_dir))
    if not faults:
        print(f"PASS: {name}")
        return 0

    for line in report:
        print(line)
    if stderr:
        shown = stderr[:SHOWN_STDERR]
        print(f"--- program stderr ({len(stderr)} bytes{', cut' if len(shown) < len(stderr) else ''}) ---")
        sys.stdout.flush()
        sys.stdout.buffer.write(shown)
        if not shown.endswith(b"\n"):
            sys.stdout.buffer.write(b"\n")
        sys.stdout.buffer.flush()
        print("--- end of stderr ---")
    else:
        print("(the program wrote nothing on stderr)")
    found = sorted(set(faults))
    print(f"FAIL: {name}: {', '.join(found)}")

    if intended is not None and set(found) != intended:
        broken_case(
            f"self-test case {case_dir} is built to show {', '.join(sorted(intended))}"
            f" but failed with {', '.join(found)}"
        )
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
