"""Where a game plays: on pipes, or on a pseudo-terminal whose screen libvterm renders.

A Game is started, typed into, watched (its output, or its screen), signalled, and ended: end()
waits for it a bounded time and kills it when it hangs. What it wrote is kept: standard output
up to a limit (past it the reader goes away, as `head -c` would), standard error whole.
"""
import ctypes
import ctypes.util
import fcntl
import json
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import threading
import time

from .surroundings import Skip

COLUMNS = 80


class Rect(ctypes.Structure):
    _fields_ = [("start_row", ctypes.c_int), ("end_row", ctypes.c_int),
                ("start_col", ctypes.c_int), ("end_col", ctypes.c_int)]


def load_vterm():
    """libvterm (Debian libvterm0), or None."""
    name = ctypes.util.find_library("vterm") or "libvterm.so.0"
    try:
        lib = ctypes.CDLL(name)
    except OSError:
        return None
    lib.vterm_new.restype = ctypes.c_void_p
    lib.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
    lib.vterm_set_utf8.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.vterm_input_write.restype = ctypes.c_size_t
    lib.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.vterm_output_read.restype = ctypes.c_size_t
    lib.vterm_output_read.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.vterm_obtain_screen.restype = ctypes.c_void_p
    lib.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
    lib.vterm_screen_reset.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.vterm_screen_get_text.restype = ctypes.c_size_t
    lib.vterm_screen_get_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, Rect]
    lib.vterm_free.argtypes = [ctypes.c_void_p]
    return lib


class Terminal:
    """A terminal emulator of 80 columns and `rows` rows: fed what the game writes, it keeps the
    screen and says what the terminal answers (where its cursor is)."""

    def __init__(self, lib, rows=24):
        self.lib, self.rows = lib, rows
        self.vt = lib.vterm_new(rows, COLUMNS)
        lib.vterm_set_utf8(self.vt, 1)
        self.screen = lib.vterm_obtain_screen(self.vt)
        lib.vterm_screen_reset(self.screen, 1)

    def feed(self, data):
        """Takes what the game wrote; returns the terminal's answers, to be typed back."""
        self.lib.vterm_input_write(self.vt, data, len(data))
        answer = ctypes.create_string_buffer(4096)
        n = self.lib.vterm_output_read(self.vt, answer, len(answer))
        return answer.raw[:n]

    def text(self):
        """The screen, row by row, trailing blanks and empty rows at the end left out."""
        rows = []
        buffer = ctypes.create_string_buffer(COLUMNS * 4 + 1)
        for row in range(self.rows):
            n = self.lib.vterm_screen_get_text(self.screen, buffer, len(buffer),
                                               Rect(row, row + 1, 0, COLUMNS))
            rows.append(buffer.raw[:n].decode("utf-8", "replace").rstrip())
        return "\n".join(rows).rstrip("\n")

    def close(self):
        self.lib.vterm_free(self.vt)


def shown(text):
    """The rows that a text leaves on a cleared screen: tabs as blanks up to the next multiple
    of eight, no blanks at the ends of the rows, no empty rows at the end."""
    return "\n".join(line.expandtabs(8).rstrip() for line in text.split("\n")).rstrip("\n")


class Game:
    """One game of a case. `terminal` plays it on a pseudo-terminal; otherwise `output` says
    where its standard output goes: "pipe", "closed", "full" (/dev/full), "gone after N bytes"
    (a reader that takes N bytes and leaves), or a file name. On a terminal, `stdin` may give
    the game its input otherwise: "pipe", or an open file."""

    def __init__(self, argv, cwd, env, *, terminal=None, output="pipe", output_limit=1 << 24,
                 prepare=None, user=None, stdin=None, input_closed=False):
        self.output_limit = output_limit
        self.out = bytearray()
        self.err = bytearray()
        self.terminal = terminal
        self.status = None      # the exit status, or -N for the signal N that ended it
        self.peak_kib = None    # the game's peak resident memory
        self.lock = threading.Lock()
        self.threads = []
        self.master = None
        out_file = None
        ids = dict(user=user[0], group=user[1], extra_groups=[]) if user else {}

        def in_child():
            if terminal:
                fcntl.ioctl(1, termios.TIOCSCTTY, 0)  # its output is the terminal
            if output == "closed":
                os.close(1)
            if input_closed:
                os.close(0)
            if prepare:
                prepare()

        if terminal:
            self.master, slave = pty.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", terminal.rows, COLUMNS, 0, 0))
            typed = slave if stdin is None else subprocess.PIPE if stdin == "pipe" else stdin
            streams = dict(stdin=typed, stdout=slave)
        else:
            if output == "full":
                out_file = open("/dev/full", "wb")
            elif output not in ("pipe", "closed") and not output.startswith("gone after"):
                out_file = open(output, "wb")
            if input_closed:
                stdin = subprocess.DEVNULL
            streams = dict(stdin=stdin if stdin is not None else subprocess.PIPE,
                           stdout=out_file or (subprocess.DEVNULL if output == "closed"
                                               else subprocess.PIPE))
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stderr=subprocess.PIPE,
                                     start_new_session=bool(terminal), preexec_fn=in_child,
                                     **streams, **ids)
        self.stdin = self.proc.stdin  # None on a terminal, which takes what is typed
        if out_file:
            out_file.close()
        if terminal:
            os.close(slave)
            self.screen_reader = self.reader(self.read_terminal)
        elif self.proc.stdout:
            limit = output_limit + 1
            if output.startswith("gone after"):
                limit = int(output.split()[2])
            self.reader(self.read_output, self.proc.stdout, limit)
        self.reader(self.read_errors)

    # ------------------------------------------------------------------ what the game writes
    def reader(self, target, *args):
        thread = threading.Thread(target=target, args=args, daemon=True)
        thread.start()
        self.threads.append(thread)
        return thread

    def read_output(self, stream, limit):
        while len(self.out) < limit:
            data = stream.read1(min(1 << 16, limit - len(self.out)))
            if not data:
                break
            with self.lock:
                self.out += data
        stream.close()  # past the limit nobody reads: the game's writes fail

    def read_errors(self):
        for data in iter(lambda: self.proc.stderr.read1(1 << 16), b""):
            self.err += data

    def read_terminal(self):
        while self.master is not None:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.master, 1 << 16)
            except OSError:  # EIO: nothing holds the terminal's other side any more
                break
            if not data:
                break
            with self.lock:
                if len(self.out) <= self.output_limit:
                    self.out += data
                answer = self.terminal.feed(data)
            if answer:
                os.write(self.master, answer)

    def shows(self, text):
        """Whether the screen (on a terminal) or standard output holds text (bytes)."""
        with self.lock:
            if self.terminal:
                return text.decode() in self.terminal.text()
            return text in self.out

    def screen_is(self, text, within):
        """Until the screen is text and nothing else, as `shown` lays it out."""
        deadline = time.monotonic() + within
        while self.screen() != shown(text):
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def screen(self):
        with self.lock:
            return self.terminal.text() if self.terminal else ""

    # ------------------------------------------------------------------ what is done to it
    def type(self, data):
        """Typed in: on a terminal a line end is the Enter key."""
        try:
            if self.stdin:
                self.stdin.write(data)
                self.stdin.flush()
            else:
                os.write(self.master, data.replace(b"\n", b"\r"))
        except (BrokenPipeError, OSError):
            pass

    def feed(self, chunks):
        """Writes the chunks in a thread of their own, then ends the input (a pipe) or leaves
        the terminal open. Where the input is no pipe of ours (a folder, closed), nothing."""
        if not self.terminal and self.stdin is None:
            return

        def write():
            for chunk in chunks:
                try:
                    if self.stdin:
                        self.stdin.write(chunk)
                    else:
                        os.write(self.master, chunk.replace(b"\n", b"\r"))
                except (BrokenPipeError, OSError, ValueError):
                    break
            self.close_input()
        self.reader(write)

    def close_input(self):
        if self.stdin:
            try:
                self.stdin.close()
            except OSError:
                pass

    def hang_up(self):
        """The terminal goes away: its other side closes, and the kernel hangs up the game."""
        master, self.master = self.master, None
        self.screen_reader.join()
        os.close(master)

    def signal(self, name):
        try:
            os.kill(self.proc.pid, getattr(signal, "SIG" + name))
        except ProcessLookupError:
            pass

    def running(self):
        if self.status is None:
            self.reap(os.WNOHANG)
        return self.status is None

    def reap(self, options):
        pid, status, usage = os.wait4(self.proc.pid, options)
        if pid == self.proc.pid:
            self.status = os.waitstatus_to_exitcode(status)
            self.proc.returncode = self.status
            self.peak_kib = usage.ru_maxrss

    def wait_for(self, text, within):
        """Until the game shows text; False when it ends first or the time is up."""
        deadline = time.monotonic() + within
        while not self.shows(text):
            if not self.running() or time.monotonic() > deadline:
                return self.shows(text)
            time.sleep(0.02)
        return True

    def end(self, within):
        """Waits for the game to end; a game still running after `within` seconds is killed,
        and end() says False. Then what it wrote is read to the end."""
        deadline = time.monotonic() + within
        hung = False
        while self.running():
            if time.monotonic() > deadline:
                hung = True
                self.proc.kill()
                self.reap(0)
                break
            time.sleep(0.01)
        if self.master is not None:
            # The last of the screen, until nothing holds the terminal's other side.
            self.screen_reader.join(2)
            master, self.master = self.master, None
            self.screen_reader.join()
            os.close(master)
        self.close_input()
        for thread in self.threads:
            thread.join(5)
        return not hung


class Page:
    """A game in the web page, played in headless Chromium by tests/web/scenario.js: typed
    into as a player types (a line as keys, anything else as a paste), its screen the drawn
    terminal. What it left comes from the page: its exit status, its standard output and the
    log "debug" of its file system, which end() copies into `folder` for the checks."""

    def __init__(self, driver, site, folder, env):
        self.folder = folder
        self.proc = subprocess.Popen(["node", driver, site], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, env=env, text=True)
        self.status = self.peak_kib = None
        self.out, self.err, self.terminal = bytearray(), bytearray(), None
        first = self.answer()
        if "skip" in first:
            self.proc.wait()
            raise Skip(first["skip"])
        self.done = None

    def ask(self, **request):
        self.proc.stdin.write(json.dumps(request) + "\n")
        self.proc.stdin.flush()
        return self.answer()

    def answer(self):
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("the page's driver ended")
        answer = json.loads(line)
        if "error" in answer:
            raise RuntimeError("the page's driver: " + answer["error"])
        return answer

    def type(self, data):
        self.ask(type=data.decode("latin-1"), end=False)

    def feed(self, chunks):
        self.ask(type=b"".join(chunks).decode("latin-1"), end=True)

    def paste(self, data):
        self.ask(paste=data.decode("latin-1"))

    def close_input(self):
        if self.running():
            self.ask(type="", end=True)

    def shows(self, text):
        return self.ask(shows=text.decode("latin-1"))["shows"]

    def screen(self):
        return "\n".join(self.ask(screen=True)["screen"]).rstrip("\n")

    def running(self):
        if self.done is None:
            result = self.ask(result=True)
            if result["state"] == "ended":
                self.done = result
        return self.done is None

    wait_for = Game.wait_for
    screen_is = Game.screen_is

    def end(self, within):
        deadline = time.monotonic() + within
        while self.running() and time.monotonic() < deadline:
            time.sleep(0.05)
        result = self.done or self.ask(result=True)
        self.status = result["status"]
        self.out = bytearray(result["stdout"].encode("latin-1"))
        self.err = bytearray("".join(f + "\n" for f in result["faults"]).encode())
        if result["log"] is not None:
            with open(os.path.join(self.folder, "debug"), "w") as f:
                f.write(result["log"])
        self.proc.stdin.close()
        self.proc.wait()
        return self.done is not None
