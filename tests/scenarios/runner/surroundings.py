"""The game's surroundings: its folder and what is broken there, who runs it, its limits.

Each play of a case has a new folder: `work`, holding the game's folder `play` with a copy of
the repository's data/ and the transcripts' small picture (the one their texts are written
for), and whatever else the play keeps beside it.
"""
import os
import pwd
import random
import resource
import shutil
import signal
import stat
import subprocess
import tempfile

from . import cases

SONGS = ["data/music/title.xm", "data/music/In Game Mix.s3m", "data/music/end.xm"]


class Skip(Exception):
    """The case cannot run here; its message says why."""


def new_folder():
    work = tempfile.mkdtemp(prefix="exile-scenario.")
    play = os.path.join(work, "play")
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


def break_files(play, changes, names):
    """The case's changes, each "PATH: ACTION"; the PATH "songs" is each of the three songs."""
    for line in changes:
        target, action = line.split(": ", 1)
        for path in SONGS if target == "songs" else [target]:
            change(os.path.join(play, path), action, names)


# ------------------------------------------------------------------ who runs the game
def as_user(user, work, play, bin):
    """The user a case wants: "other", one who owns the folder but not what it was given (root
    reads and writes anywhere), or "own", a user id that nothing else on the machine has, which
    a limit on processes counts alone. Returns (uid, gid) to run as, or None, a command to put
    before the game, and the game (copied where that user can run it)."""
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
    own = os.path.join(work, "bin")
    os.mkdir(own)
    shutil.copy(bin, os.path.join(own, "exile"))
    for folder in (work, own):
        os.chmod(folder, 0o755)
    for root, dirs, files in os.walk(play):
        for name in [root] + [os.path.join(root, n) for n in dirs + files]:
            os.lchown(name, *ids)
    return ids, [], os.path.join(own, "exile")


def limits_prefix(limits, sanitized, env):
    """prlimit's arguments for the case's limits. Under the sanitizers, whose shadow memory
    takes terabytes of address space, a cap on it becomes their own cap on resident memory."""
    args = []
    for name, value in (limits or {}).items():
        if name == "address_space" and sanitized:
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + \
                f":hard_rss_limit_mb={size_of(str(value)) >> 20}"
            continue
        flag = {"address_space": "--as", "processes": "--nproc", "file_size": "--fsize"}[name]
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
