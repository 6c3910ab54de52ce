# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on a real terminal, in tmux, driven the way a person at the keyboard would.

Each session starts the program in a tmux pane of a fixed size, in an empty working
folder, on a tmux server of its own (a socket name unique to this run). Before every
keystroke it waits, up to a bound, until the prompt or the text it answers is the last
thing on the screen, so nothing is typed ahead of the program; never a fixed sleep. It
types with send-keys and reads the screen back with capture-pane, which shows the
echo of what was typed as well as what the program printed.

TERMINAL_WRAPPER (for instance "valgrind --error-exitcode=99 ...") is put in front of the
program, its waits become longer, and its own messages go to a log file beside the tmux
socket, which is shown when a session fails or the wrapper's status 99 comes.
"""

import os
import pathlib
import re
import secrets
import shlex
import shutil
import subprocess
import sys
import tempfile
import termios
import time

import dialogue
from script_arguments import program_path

SKIPPED = 77  # the status CTest reports as a skipped test

if shutil.which("tmux") is None:
    print("skipped: tmux is missing (apt-get install tmux)")
    sys.exit(SKIPPED)

WAIT = 10.0  # seconds: the bound of every wait for the screen or for tmux
WRAPPED_WAIT = 60.0  # the same bound under a wrapper such as valgrind
POLL = 0.05  # seconds between two looks at the screen
WIDTH, HEIGHT = 100, 40
SESSION = "contacts"
PROMPT = "$ "  # the interactive shell's prompt, in sessions with job control
STATUS_LINE = "printf '[contacts ended with status %s]\\n' \"$?\""  # typed at that prompt
EXITED = "[contacts ended with status %s]"  # the shell's line after the program ends
EXITED_LINE = re.compile(r"\[contacts ended with status (\d+)\]")
WRAPPER_ERROR_STATUS = 99

MENU = dialogue.MENU.decode().expandtabs(8)  # as a terminal with tab stops every 8 columns shows it
COMMAND = "What action would you like to perform?"
QUIT_QUESTION = "You have unsaved changes to your contacts.  Quit without saving? (Y/N):"
SAVE_PROMPT = "Enter the name a file to save to:"
LOAD_PROMPT = "Please enter a file name to load contacts from:"


class Failure(Exception):
    pass


def normalized(screen):
    """The captured text with trailing blanks of each line and blank lines at the end gone."""
    return "\n".join(line.rstrip() for line in screen.split("\n")).rstrip()


def wrapper():
    return shlex.split(os.environ.get("TERMINAL_WRAPPER", ""))


def wait_bound():
    return WRAPPED_WAIT if wrapper() else WAIT


class Terminal:
    """One tmux server with one pane running the program."""

    def __init__(self, program, folder, sockets, arguments=(), pipe_to=None, job_control=False):
        """`pipe_to`: a shell command that the program's standard output is piped into,
        as in `contacts | tee log`; the status shown is the program's own. `job_control`:
        the pane runs an interactive bash, at whose prompt (PROMPT) the caller starts the
        program by typing `self.command_line` (and asks for its status with STATUS_LINE
        once it has ended)."""
        self.program = str(program)
        self.socket = f"contacts-{os.getpid()}-{secrets.token_hex(4)}"
        self.env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}
        self.env["TMUX_TMPDIR"] = str(sockets)  # the socket goes with the run's folders
        # The user's own key bindings stay out of the tests.
        inputrc = pathlib.Path(sockets) / "inputrc"
        inputrc.write_text("")
        self.env["INPUTRC"] = str(inputrc)
        self.env["HOME"] = str(folder)  # "~" is the session's own folder
        config = pathlib.Path(sockets) / "tmux.conf"
        # A finished pane stays, so that its last screen can be read; no status line
        # takes a row; the history keeps the whole session for capture-pane.
        config.write_text("set -g remain-on-exit on\nset -g status off\n"
                          "set -g history-limit 10000\n")
        self.base = ["tmux", "-L", self.socket, "-f", str(config)]
        self.seen = 0  # how much of the transcript earlier waits have matched
        self.log = pathlib.Path(sockets) / "wrapper.log"
        words = wrapper()
        if words:
            words = words[:1] + [f"--log-file={self.log}"] + words[1:]
        words += [str(program)] + list(arguments)
        # Started from a shell, as a person would start it; the shell then shows its
        # exit status. (tmux's own #{pane_dead_status} can lag the pane's end for long.)
        # The shell's own trap keeps it alive through Ctrl-C, while the program, as
        # any command a shell starts, gets SIGINT with its default action.
        command = f"trap : INT; {shlex.join(words)}; printf '{EXITED}\\n' \"$?\""
        if pipe_to is not None:
            # Ctrl-C reaches every program of the pipeline; bash tells the first one's status.
            command = shlex.join(["bash", "-c", f"trap : INT; {shlex.join(words)} | {pipe_to}; "
                                  f"printf '{EXITED}\\n' \"${{PIPESTATUS[0]}}\""])
        self.command_line = shlex.join(words)
        if job_control:
            self.env["PS1"] = PROMPT
            # No history file: bash would write it into the session's folder (its
            # HOME) as the pane closes, while the folder is being removed.
            command = f"PS1={shlex.quote(PROMPT)} HISTFILE= exec bash --norc --noprofile -i"
        try:
            self.tmux("new-session", "-d", "-s", SESSION, "-x", str(WIDTH), "-y", str(HEIGHT),
                      "-c", str(folder), command)
            size = self.tmux("display-message", "-p", "-t", SESSION,
                             "#{window_width}x#{window_height}").strip()
            if size != f"{WIDTH}x{HEIGHT}":
                raise Failure(f"the window is {size}, not {WIDTH}x{HEIGHT}")
            self.tty = self.tmux("display-message", "-p", "-t", SESSION, "#{pane_tty}").strip()
        except BaseException:
            self.close()
            raise

    def tmux(self, *args):
        try:
            done = subprocess.run(self.base + list(args), env=self.env, capture_output=True,
                                  text=True, timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure(f"tmux {' '.join(args)}: no answer within {WAIT} s") from None
        if done.returncode != 0:
            raise Failure(f"tmux {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def transcript(self):
        """Everything the pane has shown, its history included, wrapped lines joined."""
        return normalized(self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", SESSION))

    def screen(self):
        """What the pane shows now, its history left out."""
        return normalized(self.tmux("capture-pane", "-p", "-t", SESSION))

    def wait_for(self, expected):
        """Waits until `expected` stands after what was matched before, as the last thing
        on the screen; gives what came between."""
        deadline = time.monotonic() + wait_bound()
        while True:
            text = self.transcript()
            at = text.find(expected, self.seen)
            if at >= 0 and at + len(expected) == len(text):
                between = text[self.seen:at]
                self.seen = at + len(expected)
                return between
            if time.monotonic() > deadline:
                raise Failure(f"waited {wait_bound()} s for {expected!r} at the end of the screen")
            time.sleep(POLL)

    def wait_for_line(self, expected):
        """Waits until the screen's last line is `expected`: for a line being edited,
        which changes in place."""
        deadline = time.monotonic() + wait_bound()
        while True:
            text = self.transcript()
            if text[text.rfind("\n") + 1:] == expected:
                self.seen = len(text)
                return
            if time.monotonic() > deadline:
                raise Failure(f"waited {wait_bound()} s for the last line to be {expected!r}")
            time.sleep(POLL)

    def wait_for_echo(self, text):
        """Waits until the screen ends with `text`, as typed text is echoed, and leaves what
        was matched as it was. A Ctrl-C sent before the echo flushes the terminal's input,
        and the keys the program had not read yet would never show."""
        deadline = time.monotonic() + wait_bound()
        while not self.transcript().endswith(text):
            if time.monotonic() > deadline:
                raise Failure(f"waited {wait_bound()} s for the echo of {text!r}")
            time.sleep(POLL)

    def answer(self, prompt, line):
        """Waits for `prompt`, then types `line` and Enter; gives what came before it."""
        between = self.wait_for(prompt)
        self.type_line(line)
        return between

    def wait_for_line_editor(self):
        """Waits until the terminal is out of its line mode, as readline sets it while it
        reads a line. Keys typed before that would be echoed twice, and a Ctrl-D lost."""
        deadline = time.monotonic() + wait_bound()
        while True:
            try:
                fd = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
                try:
                    local_modes = termios.tcgetattr(fd)[3]
                finally:
                    os.close(fd)
            except OSError as error:
                raise Failure(f"cannot read the modes of {self.tty}: {error}") from None
            if local_modes & termios.ICANON == 0:
                return
            if time.monotonic() > deadline:
                raise Failure(f"the program did not start reading a line within {wait_bound()} s")
            time.sleep(POLL)

    def wait_for_line_mode(self):
        """Waits until the terminal is back in its line mode: the program has taken the
        line it read and works on it."""
        deadline = time.monotonic() + wait_bound()
        while True:
            fd = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
            try:
                local_modes = termios.tcgetattr(fd)[3]
            finally:
                os.close(fd)
            if local_modes & termios.ICANON:
                return
            if time.monotonic() > deadline:
                raise Failure(f"the terminal did not come back to its line mode within "
                              f"{wait_bound()} s")
            time.sleep(POLL)

    def press(self, *names):
        """Presses keys at once, whatever the program does: for a program that reads no
        line (a load under way) or reads without line editing."""
        self.tmux("send-keys", "-t", SESSION, *names)

    def type_text(self, text):
        """Types `text` as it stands, without Enter, once the program reads a line."""
        self.wait_for_line_editor()
        self.tmux("send-keys", "-t", SESSION, "-l", text)

    def keys(self, *names):
        """Presses keys by tmux's names (Left, BSpace, C-a, Up, Tab, C-d, Enter...),
        once the program reads a line."""
        self.wait_for_line_editor()
        self.tmux("send-keys", "-t", SESSION, *names)

    def type_line(self, line):
        if line:
            self.type_text(line)
        self.keys("Enter")

    def wait_for_exit(self):
        """Waits for the program to end; gives its exit status and what the screen showed
        after the last prompt and before the shell's line with that status."""
        deadline = time.monotonic() + wait_bound()
        while True:
            lines = self.transcript()[self.seen:].split("\n")
            if lines[-1].startswith("Pane is dead"):  # tmux's note, at the foot of the pane
                lines = "\n".join(lines[:-1]).rstrip().split("\n")
            # The shell's line starts a line of its own, except after a signal, which
            # ends the program wherever the cursor stands.
            ended = EXITED_LINE.search(lines[-1])
            if ended and ended.end() == len(lines[-1]):
                status = int(ended.group(1))
                if status == WRAPPER_ERROR_STATUS and wrapper():
                    raise Failure(f"the wrapper found errors:\n{self.wrapper_log()}")
                shown = lines[:-1] + [lines[-1][:ended.start()]]
                return status, "\n".join(shown).rstrip()
            if time.monotonic() > deadline:
                raise Failure(f"the program still runs {wait_bound()} s after its last answer")
            time.sleep(POLL)

    def pane_processes(self):
        """The process ids of the pane's shell and of everything it started."""
        found = [int(self.tmux("display-message", "-p", "-t", SESSION, "#{pane_pid}").strip())]
        for pid in found:
            for task in (pathlib.Path("/proc") / str(pid) / "task").glob("*"):
                try:
                    found += [int(child) for child in (task / "children").read_text().split()]
                except OSError:
                    continue
        return found

    def program_pid(self, wait=True):
        """The process id of the program (of the wrapper running it), found among the
        pane's processes by its command line; without `wait`, None when none runs now."""
        deadline = time.monotonic() + wait_bound()
        while True:
            for pid in self.pane_processes():
                try:
                    words = (pathlib.Path("/proc") / str(pid) / "cmdline").read_bytes().split(b"\0")
                except OSError:
                    continue
                if self.program.encode() in words:
                    return pid
            if not wait:
                return None
            if time.monotonic() > deadline:
                raise Failure(f"no process of the pane runs {self.program}")
            time.sleep(POLL)

    def wait_until_blocked(self, syscalls=(0,), pid=None):
        """Waits until the program sleeps in one of `syscalls` (by number: 0 read, 1 write,
        257 openat, 7 poll, 271 ppoll, 270 pselect6), so that a signal sent now finds it
        waiting there. False when the program ends first. `pid` is the program's process,
        when the caller has found it already: a program that may be ending is then not
        looked for again."""
        if pid is None:
            pid = self.program_pid()
        path = pathlib.Path("/proc") / str(pid) / "syscall"
        deadline = time.monotonic() + wait_bound()
        while True:
            try:
                first = path.read_text().split()[0]
            except (OSError, IndexError):
                first = ""
            if process_gone(path.parent):
                return False
            if first.isdigit() and int(first) in syscalls:
                return True
            if time.monotonic() > deadline:
                raise Failure(f"the program did not wait in {syscalls} within {wait_bound()} s "
                              f"(last seen: {first!r})")
            time.sleep(POLL)

    def wrapper_log(self):
        return self.log.read_text() if self.log.exists() else ""

    def close(self):
        """Ends the tmux server and the program with it, whatever state they are in."""
        try:
            subprocess.run(self.base + ["kill-server"], env=self.env, capture_output=True,
                           timeout=WAIT)
        except subprocess.TimeoutExpired:
            print(f"tmux -L {self.socket} kill-server: no answer within {WAIT} s")


def process_gone(folder):
    """Whether the process of /proc/PID `folder` has ended (or is a zombie)."""
    try:
        return (folder / "stat").read_text().split()[2] == "Z"
    except (OSError, IndexError):
        return True


def expect_equal(what, actual, expected):
    if actual != expected:
        raise Failure(f"{what}:\n{actual!r}\ninstead of\n{expected!r}")


def run_sessions(program, sessions):
    """Runs each (name, function) session in fresh folders; function(program, folder,
    sockets) raises Failure. Prints one line per session and exits 1 when one failed."""
    if subprocess.run(["sh", "-c", "command -v tmux"], capture_output=True).returncode != 0:
        sys.exit("tmux is not installed; this test needs it")
    failed = 0
    for name, session in sessions:
        with tempfile.TemporaryDirectory(prefix="tmux-work-") as work, \
                tempfile.TemporaryDirectory(prefix="tmux-sock-") as sockets:
            try:
                session(program, pathlib.Path(work), pathlib.Path(sockets))
                print(f"{name}: passed")
            except Failure as fault:
                print(f"{name}: FAILED: {fault}")
                log = pathlib.Path(sockets) / "wrapper.log"
                if log.exists() and log.read_text():
                    print(f"--- the wrapper's log:\n{log.read_text()}---")
                failed += 1
    print(f"{len(sessions) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


def session_main(sessions):
    """The main of a terminal test: run_sessions over `sessions` for the
    program given on the command line."""
    run_sessions(pathlib.Path(program_path()).resolve(), sessions)


class Session:
    """A Terminal for the length of a with block; on a failure it prints the screen."""

    def __init__(self, program, folder, sockets, arguments=(), **options):
        self.term = Terminal(program, folder, sockets, arguments, **options)

    def __enter__(self):
        return self.term

    def __exit__(self, kind, value, traceback):
        if kind is Failure:
            print(f"--- the screen:\n{self.term.transcript()}\n---")
        self.term.close()
        return False
