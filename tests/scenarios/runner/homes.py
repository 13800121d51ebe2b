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


class Pos(ctypes.Structure):
    _fields_ = [("row", ctypes.c_int), ("col", ctypes.c_int)]


class Cell(ctypes.Structure):
    """libvterm 0.1's VTermScreenCell: the characters, the width, the attributes' bits, and the
    colours, each a type byte (bit 0 indexed, bits 1 and 2 the default colours) and an index or
    red, green, blue."""
    _fields_ = [("chars", ctypes.c_uint32 * 6), ("width", ctypes.c_char),
                ("attrs", ctypes.c_uint32), ("fg", ctypes.c_uint8 * 4), ("bg", ctypes.c_uint8 * 4)]


# The callbacks of a screen (VTermScreenCallbacks); the terminal takes only settermprop, where
# it hears of the cursor shown or hidden and of the window's title.
SETTERMPROP = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Callbacks(ctypes.Structure):
    _fields_ = [("damage", ctypes.c_void_p), ("moverect", ctypes.c_void_p),
                ("movecursor", ctypes.c_void_p), ("settermprop", SETTERMPROP),
                ("bell", ctypes.c_void_p), ("resize", ctypes.c_void_p),
                ("sb_pushline", ctypes.c_void_p), ("sb_popline", ctypes.c_void_p)]


PROP_CURSORVISIBLE, PROP_TITLE = 1, 4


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
    lib.vterm_screen_get_cell.restype = ctypes.c_int
    lib.vterm_screen_get_cell.argtypes = [ctypes.c_void_p, Pos, ctypes.POINTER(Cell)]
    lib.vterm_screen_set_callbacks.argtypes = [ctypes.c_void_p, ctypes.POINTER(Callbacks),
                                               ctypes.c_void_p]
    lib.vterm_free.argtypes = [ctypes.c_void_p]
    return lib


class Terminal:
    """A terminal emulator of 80 columns and `rows` rows: fed what the game writes, it keeps the
    screen, the window's title and whether the cursor shows, and says what the terminal answers
    (where its cursor is)."""
    raw = False

    def __init__(self, lib, rows=24):
        self.lib, self.rows, self.columns = lib, rows, COLUMNS
        self.vt = lib.vterm_new(rows, COLUMNS)
        lib.vterm_set_utf8(self.vt, 1)
        self.screen = lib.vterm_obtain_screen(self.vt)
        self.title, self.cursor_visible = "", True
        self.callbacks = Callbacks(settermprop=SETTERMPROP(self.property))
        lib.vterm_screen_set_callbacks(self.screen, ctypes.byref(self.callbacks), None)
        lib.vterm_screen_reset(self.screen, 1)

    def property(self, prop, value, user):
        """What the terminal hears of its own state (libvterm 0.1: a title is a C string)."""
        if prop == PROP_CURSORVISIBLE:
            self.cursor_visible = bool(ctypes.cast(value, ctypes.POINTER(ctypes.c_int))[0])
        elif prop == PROP_TITLE:
            text = ctypes.cast(value, ctypes.POINTER(ctypes.c_char_p))[0]
            self.title = (text or b"").decode("utf-8", "replace")
        return 1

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

    def coloured(self):
        """The screen as text() lays it out, with its colours where they change, as SGR codes
        that name them (red 31, blue behind 44, light magenta 95 ...; 39 and 49 the terminal's
        own); a colour holds across rows until it changes. A cell that is blank in the
        terminal's own colours counts as none at the end of a row."""
        rows, now = [], ("39", "49")
        cell = Cell()
        for row in range(self.rows):
            cells = []
            for col in range(COLUMNS):
                self.lib.vterm_screen_get_cell(self.screen, Pos(row, col), ctypes.byref(cell))
                if cell.chars[0] > 0x10FFFF:  # the right half of a wide character
                    continue
                char = chr(cell.chars[0]) if cell.chars[0] else " "
                cells.append((char, colour(cell.fg, 30), colour(cell.bg, 40)))
            while cells and cells[-1] == (" ", "39", "49"):
                cells.pop()
            text = ""
            for char, fg, bg in cells:
                if fg != now[0]:
                    text += f"\x1b[{fg}m"
                if bg != now[1]:
                    text += f"\x1b[{bg}m"
                now = (fg, bg)
                text += char
            rows.append(text)
        return "\n".join(rows).rstrip("\n")

    def close(self):
        self.lib.vterm_free(self.vt)


def colour(value, base):
    """The SGR code of a cell's colour: base 30 for the text, 40 behind it."""
    kind, first = value[0], value[1]
    if kind & (2 if base == 30 else 4):  # the terminal's own colour
        return str(base + 9)
    if kind & 1:  # one of the palette's
        if first < 8:
            return str(base + first)
        if first < 16:
            return str(base + 60 + first - 8)
        return f"{base + 8};5;{first}"
    return f"{base + 8};2;{value[1]};{value[2]};{value[3]}"


class Pty:
    """A pseudo-terminal that renders nothing: it neither echoes what is typed nor turns line
    ends into CR LF (nor CR into LF), so that what the game writes on it is byte for byte what
    it wrote, and a wait looks at those bytes. Its window may be of any size."""
    raw = True

    def __init__(self, columns=COLUMNS, rows=24):
        self.columns, self.rows = columns, rows

    def feed(self, data):
        return b""

    def close(self):
        pass


def shown(text):
    """The rows that a text leaves on a cleared screen: tabs as blanks up to the next multiple
    of eight, no blanks at the ends of the rows, no empty rows at the end."""
    return "\n".join(line.expandtabs(8).rstrip() for line in text.split("\n")).rstrip("\n")


class Game:
    """One game of a case. `terminal` (a Terminal, or a Pty) plays it on a pseudo-terminal;
    otherwise `output` says where its standard output goes: "pipe", "closed", "full"
    (/dev/full), "gone after N bytes" (a reader that takes N bytes and leaves), or a file name.
    On a terminal, `stdin` may give the game its input otherwise: "pipe", an open file, or
    "non-blocking" (the terminal opened anew, a description of its own left non-blocking).
    With `barrier` (the reading end of a pipe) the game starts only once a line is written
    there, so that several start at the same moment. With `errors_shown`, standard error too
    goes to the terminal, as a player has it, instead of being kept apart."""

    def __init__(self, argv, cwd, env, *, terminal=None, output="pipe", output_limit=1 << 24,
                 prepare=None, user=None, stdin=None, input_closed=False, barrier=None,
                 errors_shown=False):
        self.output_limit = output_limit
        self.out = bytearray()
        self.err = bytearray()
        self.terminal = terminal
        self.status = None      # the exit status, or -N for the signal N that ended it
        self.peak_kib = None    # the game's peak resident memory
        self.lock = threading.Lock()
        self.threads = []
        self.feeder = None      # the thread that writes the input, when it is fed at once
        self.master = None
        self.stopped_output = None  # the terminal opened to stop its output, while it is
        out_file = None
        ids = dict(user=user[0], group=user[1], extra_groups=[]) if user else {}
        non_blocking = stdin == "non-blocking"

        def in_child():
            if terminal:
                fcntl.ioctl(1, termios.TIOCSCTTY, 0)  # its output is the terminal
            if non_blocking:
                fd = os.open(os.ttyname(1), os.O_RDWR | os.O_NONBLOCK | os.O_NOCTTY)
                os.dup2(fd, 0)
                os.close(fd)
            if output == "closed":
                os.close(1)
            if input_closed:
                os.close(0)
            if prepare:
                prepare()

        if terminal:
            self.master, slave = pty.openpty()
            self.slave_name = os.ttyname(slave)
            fcntl.ioctl(slave, termios.TIOCSWINSZ,
                        struct.pack("HHHH", terminal.rows, terminal.columns, 0, 0))
            if terminal.raw:
                modes = termios.tcgetattr(slave)
                modes[0] &= ~(termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON)
                modes[1] &= ~termios.OPOST
                modes[3] &= ~(termios.ECHO | termios.ECHONL)
                termios.tcsetattr(slave, termios.TCSANOW, modes)
            typed = slave if stdin in (None, "non-blocking") else \
                subprocess.PIPE if stdin == "pipe" else stdin
            streams = dict(stdin=typed, stdout=slave,
                           stderr=slave if errors_shown else subprocess.PIPE)
        else:
            if output == "full":
                out_file = open("/dev/full", "wb")
            elif output not in ("pipe", "closed") and not output.startswith("gone after"):
                out_file = open(output, "wb")
            if input_closed:
                stdin = subprocess.DEVNULL
            streams = dict(stdin=stdin if stdin is not None else subprocess.PIPE,
                           stdout=out_file or (subprocess.DEVNULL if output == "closed"
                                               else subprocess.PIPE), stderr=subprocess.PIPE)
        fds = {}
        if barrier is not None:
            # Through bash (whose redirections take any descriptor), which waits for its line,
            # lets go of the barrier, then becomes the game.
            argv = ["/bin/bash", "-c", f'read -r go <&{barrier}; exec {barrier}<&-; exec "$@"',
                    "bash"] + argv
            fds = dict(pass_fds=(barrier,))
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env,
                                     start_new_session=bool(terminal), preexec_fn=in_child,
                                     **streams, **ids, **fds)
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
        if self.proc.stderr:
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
        """Whether the screen (on a terminal that renders) or standard output holds text
        (bytes)."""
        with self.lock:
            if self.terminal and not self.terminal.raw:
                return text.decode() in self.terminal.text()
            return text in self.out

    def screen_is(self, text, within, colours=False):
        """Until the screen is text and nothing else, as `shown` lays it out (with colours, as
        Terminal.coloured writes them)."""
        return self.until(lambda: self.screen(colours) == shown(text), within)

    def screen(self, colours=False):
        with self.lock:
            if not self.terminal or self.terminal.raw:
                return ""
            return self.terminal.coloured() if colours else self.terminal.text()

    def terminal_has(self, what, value, within):
        """Until the terminal's `what` (its title, cursor_visible) is value."""
        return self.until(lambda: getattr(self.terminal, what) == value, within)

    @staticmethod
    def until(condition, within):
        deadline = time.monotonic() + within
        while not condition():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    # ------------------------------------------------------------------ what is done to it
    def keys(self, data):
        """What typing data sends the terminal: on a terminal that renders, a line end is the
        Enter key; a raw one takes the bytes as they are."""
        return data if self.terminal.raw else data.replace(b"\n", b"\r")

    def type(self, data):
        """Typed in: on a terminal a line end is the Enter key."""
        try:
            if self.stdin:
                self.stdin.write(data)
                self.stdin.flush()
            else:
                os.write(self.master, self.keys(data))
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
                        os.write(self.master, self.keys(chunk))
                except (BrokenPipeError, OSError, ValueError):
                    break
            self.close_input()
        self.feeder = self.reader(write)

    def close_input(self):
        if self.stdin:
            try:
                self.stdin.close()
            except (OSError, ValueError):  # a feeder that did not end, writing still
                pass

    def hang_up(self):
        """The terminal goes away: its other side closes, and the kernel hangs up the game."""
        master, self.master = self.master, None
        self.screen_reader.join()
        os.close(master)

    def signal(self, name):
        """Sends the signal; a stop (SIGSTOP) is taken once the game has stopped."""
        try:
            os.kill(self.proc.pid, getattr(signal, "SIG" + name))
        except ProcessLookupError:
            return True
        if name == "STOP":
            return self.until(lambda: self.state() in ("T", "t", None), 5)
        return True

    def state(self):
        """The state of the game's own thread, as /proc shows it: S asleep, R running, T
        stopped ...; None once it has ended."""
        pid = self.proc.pid
        path = f"/proc/{pid}/task/{pid}/stat"
        try:
            with open(path) as f:
                line = f.read()
        except OSError:
            return None
        return line[line.rfind(")") + 2:][:1]

    def asleep(self, looks):
        """Whether the game's own thread sleeps (in a read, a poll or a wait) rather than runs,
        at each of `looks` looks 20 ms apart."""
        for _ in range(looks):
            if self.state() != "S":
                return False
            time.sleep(0.02)
        return True

    def stop_output(self):
        """The terminal takes no more output, as after Ctrl-S: the game's next write waits."""
        self.stopped_output = os.open(self.slave_name, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        termios.tcflow(self.stopped_output, termios.TCOOFF)

    def restart_output(self):
        if self.stopped_output is not None:
            termios.tcflow(self.stopped_output, termios.TCOON)
            os.close(self.stopped_output)
            self.stopped_output = None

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
        self.restart_output()
        if self.master is not None:
            # The last of the screen, until nothing holds the terminal's other side.
            self.screen_reader.join(2)
            master, self.master = self.master, None
            self.screen_reader.join()
            os.close(master)
        # The input is closed by the thread that feeds it, once its writes fail or are done: a
        # pipe closed from here while that thread writes into it breaks Python's buffer.
        if self.feeder is not None:
            self.feeder.join(5)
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
