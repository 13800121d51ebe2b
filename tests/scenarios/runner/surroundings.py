"""The game's surroundings: its folder and what is broken there, who runs it, its limits.

Each play of a case has a new folder: `work`, holding the game's folder `play` with a copy of
the repository's data/ and the transcripts' small picture (the one their texts are written
for), and whatever else the play keeps beside it.
"""
import os
import pwd
import random
import re
import resource
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import zipfile

from . import cases

SONGS = ["data/music/title.xm", "data/music/In Game Mix.s3m", "data/music/end.xm"]


class Skip(Exception):
    """The case cannot run here; its message says why."""


def new_folder(with_data=True):
    """A new `work` and its `play`; without data, `play` is an empty folder."""
    work = tempfile.mkdtemp(prefix="exile-scenario.")
    play = os.path.join(work, "play")
    if not with_data:
        os.mkdir(play)
        return work, play
    shutil.copytree(os.path.join(cases.REPO, "data"), os.path.join(play, "data"), symlinks=True)
    for folder in ("pictures", "music"):
        os.makedirs(os.path.join(play, "data", folder), exist_ok=True)
    shutil.copy(os.path.join(cases.TRANSCRIPTS, "title.pic"),
                os.path.join(play, "data", "pictures", "title.pic"))
    return work, play


def remove_folder(work):
    """Also where a case took away the owner's own rights."""
    for root, dirs, files in os.walk(work):
        for d in dirs:
            try:
                os.chmod(os.path.join(root, d), 0o700)
            except OSError:
                pass
    shutil.rmtree(work, ignore_errors=True)


# ------------------------------------------------------------------ what a case breaks
def size_of(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(text[:-1]) * units[text[-1]] if text[-1] in units else int(text)


def random_bytes(seed, count):
    draw = random.Random(seed).random
    return bytes(int(draw() * 256) for _ in range(count))


def change(path, action, names):
    """One change of the game's folder: path (relative to it) made what `action` says."""
    words = action.split(maxsplit=1)
    verb, rest = words[0], words[1] if len(words) > 1 else ""
    if verb in ("folder", "pipe", "link", "write", "copy", "unpack"):
        os.makedirs(os.path.dirname(path), exist_ok=True)
    if verb == "missing":
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.remove(path)
    elif verb == "folder":
        change(path, "missing", names)
        os.mkdir(path)
    elif verb == "pipe":  # one that nobody ever writes
        change(path, "missing", names)
        os.mkfifo(path)
    elif verb == "link":
        change(path, "missing", names)
        os.symlink(rest, path)
    elif verb == "copy":  # a file, or a folder with all it holds
        if os.path.isdir(rest):
            shutil.copytree(rest, path, symlinks=True)
        else:
            shutil.copy(rest, path)
    elif verb == "unpack":  # a zip's one folder, unpacked in the place of what was there
        change(path, "missing", names)
        unpack_zip(rest, path)
    elif verb == "write":
        with open(path, "wb") as f:
            f.write(cases.to_bytes(rest, names))
    elif verb == "empty":
        os.truncate(path, 0)
    elif verb == "unreadable":
        os.chmod(path, 0)
    elif verb == "read-only":
        os.chmod(path, 0o555 if os.path.isdir(path) else 0o444)
    elif verb == "random":  # the file replaced by random bytes, from a seed of its own name
        with open(path, "wb") as f:
            f.write(random_bytes(os.path.basename(path), size_of(rest)))
    elif verb == "keep":  # keep N bytes, then random ones: "keep 60 then 100000 random"
        n, _, count, _ = rest.split()
        with open(path, "rb") as f:
            head = f.read(int(n))
        with open(path, "wb") as f:
            f.write(head + random_bytes(7, size_of(count)))
    elif verb == "cut":  # "cut to 40" bytes (never longer than it was), "cut to 9/10" of it,
        size = os.path.getsize(path)  # "cut off 1" byte at its end
        how, amount = rest.split()
        if how == "off":
            new = size - int(amount)
        elif "/" in amount:
            num, den = amount.split("/")
            new = size * int(num) // int(den)
        else:
            new = min(size, int(amount))
        os.truncate(path, new)
    elif verb == "size":  # sparse: the file, then zeros up to the size, with no disk taken
        os.truncate(path, size_of(rest))
    else:
        raise ValueError(f"no such change: {action}")


def unpack_zip(archive, folder):
    """The one folder that the zip holds, unpacked as `folder`, its files' modes kept (the
    zip's programs executable)."""
    top = folder + ".unpacked"
    with zipfile.ZipFile(archive) as z:
        tops = {name.split("/")[0] for name in z.namelist()}
        if len(tops) != 1:
            raise ValueError(f"{archive} holds {len(tops)} folders, not one")
        for info in z.infolist():
            z.extract(info, top)
            mode = info.external_attr >> 16
            if mode:
                os.chmod(os.path.join(top, info.filename), mode & 0o7777)
    os.rename(os.path.join(top, tops.pop()), folder)
    os.rmdir(top)


def break_files(play, changes, names):
    """The case's changes, each "PATH: ACTION", PATH in the game's folder or, naming another
    ({work}, {home} ...), anywhere; the PATH "songs" is each of the three songs."""
    for line in changes:
        target, action = cases.substitute(line, names).split(": ", 1)
        for path in SONGS if target == "songs" else [target]:
            change(os.path.join(play, path), action, names)


# ------------------------------------------------------------------ who runs the game
def as_user(user, work, play, bin, installed=None):
    """The user a case wants: "other", one who owns the folder but not what it was given (root
    reads and writes anywhere), or "own", a user id that nothing else on the machine has, which
    a limit on processes counts alone. Returns (uid, gid) to run as, or None, a command to put
    before the game, and the game (copied where that user can run it). An installed game (the
    package's, an install's, in the folder `installed`) is not copied: it must be found where
    it was installed, which the user is let into; the player's own files are given to the user
    afterwards (own_tree)."""
    if not user:
        return None, [], bin
    if os.getuid() != 0:
        if user == "own":
            probe = subprocess.run(["unshare", "--user", "--map-root-user", "true"],
                                   capture_output=True)
            if probe.returncode != 0:
                raise Skip("no user namespaces here")
            return None, ["unshare", "--user", "--map-root-user"], bin
        return None, [], bin
    if user == "other":
        try:
            entry = pwd.getpwnam("nobody")
        except KeyError:
            raise Skip("no user nobody to run the game as")
        ids = (entry.pw_uid, entry.pw_gid)
    else:
        uid = 200000 + random.randrange(1 << 20)
        ids = (uid, uid)
    # The temporary folder that holds `work` may be private (tests/sound/in_own_folder makes
    # it so): that user must get through it.
    top = os.path.dirname(work)
    os.chmod(top, os.stat(top).st_mode | stat.S_IXOTH)
    if installed:
        # The way to the install, in the folders of the test's own.
        folder = installed
        while folder.startswith(top + os.sep):
            os.chmod(folder, os.stat(folder).st_mode | stat.S_IXOTH | stat.S_IROTH)
            folder = os.path.dirname(folder)
        os.chmod(work, 0o755)
        own_tree(play, ids)
        return ids, [], bin
    own = os.path.join(work, "bin")
    os.mkdir(own)
    shutil.copy(bin, os.path.join(own, "exile"))
    for folder in (work, own):
        os.chmod(folder, 0o755)
    own_tree(play, ids)
    return ids, [], os.path.join(own, "exile")


def own_tree(folder, ids):
    """The folder and all it holds (links themselves, not what they lead to) given to a user."""
    if not ids:
        return
    for root, dirs, files in os.walk(folder):
        for name in [root] + [os.path.join(root, n) for n in dirs + files]:
            os.lchown(name, *ids)


def limits_prefix(limits, sanitized, env):
    """prlimit's arguments for the case's limits. Under the sanitizers, whose shadow memory
    takes terabytes of address space, a cap on it becomes their own cap on resident memory."""
    args = []
    for name, value in (limits or {}).items():
        if name == "address_space" and sanitized:
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + \
                f":hard_rss_limit_mb={size_of(str(value)) >> 20}"
            continue
        flag = {"address_space": "--as", "processes": "--nproc", "file_size": "--fsize",
                "open_files": "--nofile"}[name]
        args.append(f"{flag}={size_of(str(value))}")
    return ["prlimit"] + args + ["--"] if args else []


def in_child(ignore):
    """Run in the game's process before it starts: the signals it is started ignoring, and no
    core left behind by a game that aborts anyway."""
    def prepare():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        for name in ignore:
            signal.signal(getattr(signal, "SIG" + name), signal.SIG_IGN)
    return prepare


# ------------------------------------------------------------------ the sound
class Sound:
    """The sound a case plays into, beyond the variables it sets:
      "server"                  a PulseAudio server of the play's own, inside `work`, playing
                                into a null sink; its clients find it only through env
      "stopped server"          that server, stopped (SIGSTOP) before the game starts
      "no server"               SDL's pulseaudio driver, with no server where it is told to look
      "pipe nobody opens"       SDL's disk driver writing into a pipe that nobody opens
      "pipe nobody reads"       the same pipe, opened for reading by a process that never reads
    The test runs inside tests/sound/in_own_folder, which ends a server left behind however
    the test ends."""

    def __init__(self, kind, work, env):
        self.kind, self.server, self.holder = kind, None, None
        if not kind:
            return
        folder = os.path.join(work, "server")
        os.makedirs(os.path.join(folder, "home", ".config", "pulse"))
        os.makedirs(os.path.join(folder, "run"), mode=0o700)
        with open(os.path.join(folder, "home", ".config", "pulse", "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        speaker = os.path.join(work, "speaker")
        if kind.startswith("pipe"):
            os.mkfifo(speaker)
            env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=speaker)
            if kind == "pipe nobody reads":
                # Opens the pipe for reading once the game opens it for writing, and never reads.
                self.holder = subprocess.Popen(["sh", "-c", 'exec sleep 600 < "$0"', speaker])
            return
        env.update(HOME=os.path.join(folder, "home"), XDG_RUNTIME_DIR=os.path.join(folder, "run"),
                   XDG_CONFIG_HOME=os.path.join(folder, "home", ".config"),
                   SDL_AUDIODRIVER="pulseaudio",
                   PULSE_SERVER="unix:" + os.path.join(folder, "run", "pulse", "native"))
        lsan = f"print_suppressions=0:suppressions={cases.REPO}/tests/sound/pulse.supp"
        env["LSAN_OPTIONS"] = env["LSAN_OPTIONS"] + ":" + lsan if env.get("LSAN_OPTIONS") else lsan
        self.env = env
        if kind == "no server":
            env["PULSE_SERVER"] = "unix:" + os.path.join(folder, "run", "no-server-here")
            return
        for program in ("pulseaudio", "pactl"):
            if not shutil.which(program):
                raise Skip(f"{program} is missing (tools/setup test)")
        with open(os.path.join(folder, "server.log"), "wb") as log:
            self.server = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--realtime=no",
                 "--high-priority=no", "--load=module-null-sink sink_name=out",
                 "--load=module-native-protocol-unix"], env=env, stdout=log, stderr=log)
        if not self.until(lambda: self.pactl("info") is not None, 20):
            raise RuntimeError("the sound server did not start")
        if kind == "stopped server":
            self.stop()

    def pactl(self, *args):
        done = subprocess.run(["pactl", *args], env=self.env, capture_output=True)
        return done.stdout if done.returncode == 0 else None

    @staticmethod
    def until(condition, within):
        deadline = time.monotonic() + within
        while not condition():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def streaming(self, within):
        """Until the game's music streams into the server."""
        return self.until(lambda: bool(self.pactl("list", "short", "sink-inputs")), within)

    def stop(self):
        self.server.send_signal(signal.SIGSTOP)

    def close(self):
        for process in (self.server, self.holder):
            if process:
                process.kill()
                process.wait()


# ------------------------------------------------------------------ wine
def use_wine(prefix, env):
    """wine with the prefix of the Windows tests, without a display, its debug messages, and
    the installers and menu entries a new prefix asks for; its server kept running between the
    games, with its services started: the first program started on a new server launches them,
    and they keep that program's standard streams open until the server ends."""
    env.update(WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all", DISPLAY="",
               WAYLAND_DISPLAY="", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    quiet = dict(env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p15"], **quiet)
    subprocess.run(["wine", "cmd.exe", "/c", "exit"], **quiet)


# What a program asks of the console, in wine's relay log: each console function of kernel32
# that the console layer or the C runtime could call, and the round trips to wine's console
# process that they make (NtDeviceIoControlFile each; some calls make two). Every one of them is
# what a turn on the console costs.
CONSOLE_FUNCTIONS = [
    "GetConsoleScreenBufferInfo", "GetConsoleScreenBufferInfoEx", "GetConsoleMode",
    "SetConsoleMode", "GetConsoleCP", "GetConsoleOutputCP", "FillConsoleOutputCharacterA",
    "FillConsoleOutputCharacterW", "FillConsoleOutputAttribute", "SetConsoleCursorPosition",
    "SetConsoleTextAttribute", "GetConsoleCursorInfo", "SetConsoleCursorInfo",
    "SetConsoleWindowInfo", "WriteConsoleA", "WriteConsoleW", "ReadConsoleA", "ReadConsoleW",
    "WriteConsoleOutputA", "WriteConsoleOutputW", "WriteConsoleOutputCharacterA",
    "WriteConsoleOutputCharacterW", "ScrollConsoleScreenBufferA", "ScrollConsoleScreenBufferW"]
RELAY_LINE = re.compile(rb"^[0-9a-f]{4}:(Call|Ret|Starting) ")
CALL = re.compile(rb"^([0-9a-f]{4}):Call [A-Za-z0-9_]+\.([A-Za-z0-9_]+)\(", re.M)
CONSOLE_WRITE = re.compile(rb"^[0-9a-f]{4}:Call KERNEL32\.WriteConsole[AW]\(", re.M)
# The narrow and wide forms of a call count as one.
ONE_FORM = re.compile(r"^(WriteConsole|FillConsoleOutputCharacter|ReadConsole)[AW]$")


def use_relay(env):
    """wine's relay log of the console functions, on standard error: the functions named in
    the prefix's registry (where nothing but a relay log reads them), the log turned on."""
    functions = "".join(f"kernel32.{f};" for f in CONSOLE_FUNCTIONS) + "ntdll.NtDeviceIoControlFile"
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude",
                    "/t", "REG_SZ", "/f", "/d", functions], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    env["WINEDEBUG"] = "-all,+relay"


def console_writes(err):
    """How many console writes the relay log holds so far."""
    return len(CONSOLE_WRITE.findall(err))


def console_calls(relay):
    """{ NAME: COUNT } of each function called by the program's main thread, the one that
    writes (wine's console process logs its own calls into the same log)."""
    first = CONSOLE_WRITE.search(relay)
    if not first:
        return {}
    thread = first.group(0)[:4]
    counts = {}
    for who, function in CALL.findall(relay):
        if who == thread:
            name = ONE_FORM.sub(r"\1", function.decode())
            counts[name] = counts.get(name, 0) + 1
    return counts


def relay_apart(err):
    """(the relay log, the rest of standard error)."""
    relay, rest = [], []
    for line in err.splitlines(keepends=True):
        (relay if RELAY_LINE.match(line) else rest).append(line)
    return b"".join(relay), b"".join(rest)


def without_wine_lines(err):
    """Standard error without wine's own lines (tests/windows/drop_wine_lines knows them)."""
    return subprocess.run([os.path.join(cases.REPO, "tests", "windows", "drop_wine_lines")],
                          input=err, capture_output=True).stdout
