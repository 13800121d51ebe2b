"""Playing a case: its surroundings set up, the game started in its home, typed into step by
step, stopped when it hangs, and checked.

A case plays once, or once for each value where it gives a list of numbers (a repeat's
`times`, a `sleep`, a limit), `rounds` times over; the first play that fails ends it.
"""
import copy
import itertools
import os
import shutil
import subprocess
import time

from . import cases, checks, homes, inputs, surroundings
from .surroundings import Skip

LOADER_FAILED = b"error while loading shared libraries"
SOUND_VARIABLES = ["EXILE_AUDIO_DEBUG", "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE",
                   "SDL_DISKAUDIODELAY", "PULSE_SERVER"]


def check_needs(case, build):
    for need in case.get("needs", []):
        if need == "real audio" and not build["real_audio"]:
            raise Skip("the game is built with the silent audio engine")
        if need == "no sanitizers" and build["sanitized"]:
            raise Skip("the game is built with the sanitizers")
        if need == "not root" and os.getuid() == 0:
            raise Skip("root may write anywhere")
        if need.startswith("/") and not os.path.exists(need):
            raise Skip(f"there is no {need} here")
        if need not in ("real audio", "no sanitizers", "not root") and not need.startswith("/") \
                and not shutil.which(need):
            raise Skip(f"{need} is not installed")
    home = case.get("home", "pipe")
    if home in ("terminal", "wine console") and not homes.load_vterm():
        raise Skip("libvterm is not installed (Debian libvterm0)")
    if home.startswith("wine"):
        for what in ("exe", "wine_prefix"):
            if not build[what] or not os.path.exists(build[what]):
                raise Skip(f"no {what.replace('_', ' ')} here: the Windows build plays under wine"
                           " once its tests have made exile.exe and the prefix (ctest -L windows)")
        if not shutil.which("wine"):
            raise Skip("wine is not installed (tools/packages/windows.list)")
    if home == "package" and not shutil.which("dpkg-deb"):
        raise Skip("dpkg-deb is not installed")
    if case.get("deb_arch") and not any(map(shutil.which, case["emulator"])):
        raise Skip(f"{' or '.join(case['emulator'])} is not installed: no {case['deb_arch']} "
                   "game can run here")
    if home == "page":
        if not build["site"] or not os.path.exists(os.path.join(build["site"], "index.html")):
            raise Skip("no site here: the page plays once the web tests have built it "
                       "(ctest -L web)")
        if not shutil.which("node"):
            raise Skip("node is not installed (Debian package nodejs)")
        npm = subprocess.run([os.path.join(cases.REPO, "tools", "npm-packages")],
                             stdout=subprocess.DEVNULL)
        if npm.returncode != 0:
            raise Skip("the page's npm packages cannot be installed (tools/npm-packages)")


def variants(case):
    """(what sets the play apart, the case with one value in each place that lists several)."""
    places = []
    for piece in inputs.pieces(case.get("input", [])):
        if isinstance(piece, dict) and isinstance(piece.get("times"), list):
            places.append((piece, "times", "a line of {} bytes"))
    for step in case.get("steps", []):
        if isinstance(step.get("sleep"), list):
            places.append((step, "sleep", "after {} s"))
    for name, value in case.get("limits", {}).items():
        if isinstance(value, dict):  # { from = "8M", to = "256M", step = "2M" }
            value = case["limits"][name] = sizes(value)
        if isinstance(value, list):
            places.append((case["limits"], name, name.replace("_", " ") + " {}"))
    if not places:
        return [("", case)]
    plays = []
    for values in itertools.product(*(table[key] for table, key, _ in places)):
        for (table, key, _), value in zip(places, values):
            table[key] = value
        label = ", ".join(how.format(v) for (_, _, how), v in zip(places, values))
        plays.append((label, copy.deepcopy(case)))
    return plays


def sizes(span):
    """The sizes from `from` to `to` by `step`, in the unit they are written in."""
    unit = span["step"][-1] if str(span["step"])[-1] in "KMG" else ""
    scale = surroundings.size_of(f"1{unit}")
    first, last, step = (surroundings.size_of(str(span[k])) // scale for k in ("from", "to", "step"))
    return [f"{n}{unit}" for n in range(first, last + 1, step)]


def run(case, build, bin):
    """Plays the case; returns what went wrong (nothing when all held). Raises Skip."""
    check_needs(case, build)
    rounds = case.get("rounds", 1)
    if "rounds" in case and os.environ.get("EXILE_ROUNDS"):
        rounds = int(os.environ["EXILE_ROUNDS"])
    expect = case.get("expect", {})
    plays = variants(copy.deepcopy(case))
    first = None
    heard = {True: 0, False: 0}
    for n in range(rounds):
        for label, one in plays:
            what = ", ".join(p for p in (f"round {n + 1}" if rounds > 1 else "", label) if p)
            result = play_once(one, build, bin)
            if "limits" in case and result.status == 127 and LOADER_FAILED in result.err:
                continue  # too little to start at all: nothing of the game ran
            if label:
                peak = f", peak memory {result.peak_kib} KiB" if "peak_kib" in expect else ""
                music = {None: "", True: ", with music", False: ", without music"}[result.heard] \
                    if "music" in expect else ""
                print(f"{label}: status {checks.status_name(result.status)}{peak}{music}")
            failures = result.failures
            if first is None:
                first = result
            elif expect.get("same_output"):
                failures += checks.same_play(first, result)
            if failures:
                return [f"{what}: {f}" if what else f for f in failures]
            heard[bool(result.heard)] += 1
            if heard[True] == case.get("until_music", -1):
                break
    if expect.get("music") == "sometimes":
        if not heard[False]:
            return ["no play was silent: the limits never left the music without room"]
        if not heard[True]:
            return ["no play had music, not even with the most room"]
    return []


def play_once(case, build, bin):
    """One play of the case in a new folder, gone afterwards; what it left, checked."""
    work, folder = surroundings.new_folder()
    try:
        one = Play(case, build, work, folder)
        try:
            one.start(bin)
            one.finish(one.take_steps(case["steps"]) if "steps" in case else one.feed())
        finally:
            one.close()
        return one
    finally:
        surroundings.remove_folder(work)


class Play:
    """One play: its surroundings, the game in its home, and what it left (status, out, err,
    peak_kib, heard: whether the disk driver's file holds music; failures)."""

    def __init__(self, case, build, work, folder):
        self.case, self.build, self.work, self.folder = case, build, work, folder
        self.expect = case.get("expect", {})
        self.names = {"work": work, "play": folder, "repo": cases.REPO}
        self.failures = []
        self.before = {}  # the folders that must stay as they are, as the play found them
        self.sound = self.terminal = self.game = None
        self.env = {k: v for k, v in os.environ.items() if k not in SOUND_VARIABLES}
        self.log_folder = folder
        if case.get("home") == "package":
            # The installed game as a player starts it: from a folder of no importance, with
            # little in the environment, its own folder made in HOME.
            home = os.path.join(work, "home")
            os.mkdir(home)
            self.log_folder = os.path.join(home, ".local", "state", "exile")
            root = os.path.join(work, "root")
            self.names.update(home=home, root=root, state=self.log_folder,
                              launcher=os.path.join(root, "usr", "games", "exile"),
                              data=os.path.join(root, "usr", "share", "games", "exile", "data"),
                              version=build["version"] or "")
            self.env = {"PATH": "/usr/bin:/bin", "SDL_AUDIODRIVER": "dummy", "HOME": home}
        for name, value in case.get("env", {}).items():
            value = cases.substitute(value, self.names)
            # A sanitizer's options go with those the test was given.
            if name.endswith("SAN_OPTIONS") and self.env.get(name):
                value = self.env[name] + ":" + value
            self.env[name] = value
        for name in case.get("unset", []):
            self.env.pop(name, None)

    def start(self, bin):
        case, names, env = self.case, self.names, self.env
        if case.get("home") == "package":
            bin = self.unpack()
        if case.get("home") == "page":
            self.game = homes.Page(os.path.join(cases.REPO, "tests", "web", "scenario.js"),
                                   self.build["site"], self.folder, env)
            self.output_limit, self.stdout_file, self.crlf = 16 << 20, None, False
            return
        ids, before, bin = surroundings.as_user(case.get("user"), self.work, self.folder, bin)
        surroundings.break_files(self.folder, case.get("files", []), names)
        self.before = {path: checks.listing(cases.substitute(path, names))
                       for path in self.expect.get("unchanged", [])}
        if "command" in case:  # the game started otherwise: through a link, a copy
            bin = cases.substitute(case["command"], names)
        before += surroundings.limits_prefix(case.get("limits"), self.build["sanitized"], env)
        before += [cases.substitute(w, names) for w in case.get("wrapper", [])]
        output = case.get("output", "pipe")
        ignore = list(case.get("ignore", []))
        self.stdout_file = None
        if output == "file as long as expected":
            # A file that may grow to the size of the expected output and no more; past it the
            # write fails (SIGXFSZ ignored) instead of ending the game.
            size = len(checks.expected_stdout(self.expect, names))
            before = ["prlimit", f"--fsize={size}", "--"] + before
            ignore.append("XFSZ")
            output = self.stdout_file = os.path.join(self.work, "out")
        home = case.get("home", "pipe")
        self.crlf = home == "wine"
        if home.startswith("wine"):
            # The Windows build under wine, which writes its text with CR LF line ends.
            surroundings.use_wine(self.build["wine_prefix"], env)
            before, bin = before + ["wine"], self.build["exe"]
        if home in ("terminal", "wine console"):
            # wine's console is as tall as the Windows console the game expects: 25 rows.
            self.terminal = homes.Terminal(homes.load_vterm(), 25 if home.startswith("wine") else 24)
        self.output_limit = case.get("output_limit", 16 << 20)
        if case.get("output_limit_per_input_byte") and "input" in case:
            self.output_limit = (1 << 20) + case["output_limit_per_input_byte"] * \
                len(inputs.whole(case["input"], names))
        self.sound = surroundings.Sound(case.get("sound"), self.work, env)
        stdin, folder = case.get("stdin"), None
        if stdin == "file":  # the whole input there before the game asks for any of it
            path = os.path.join(self.work, "input")
            with open(path, "wb") as f:
                f.write(inputs.whole(case.get("input", ""), names))
            stdin = open(path, "rb")
        elif stdin == "folder":  # the game's folder, whose reads fail (EISDIR)
            stdin = folder = os.open(self.folder, os.O_RDONLY | os.O_DIRECTORY)
        elif stdin == "closed":  # no standard input at all (EBADF)
            stdin = subprocess.DEVNULL
        arguments = [cases.substitute(a, names) for a in case.get("arguments", [])]
        self.game = homes.Game(before + [bin] + arguments, self.folder, env, terminal=self.terminal,
                               output=output, output_limit=self.output_limit, user=ids,
                               prepare=surroundings.in_child(ignore), stdin=stdin,
                               input_closed=case.get("stdin") == "closed")
        if hasattr(stdin, "close"):
            stdin.close()
        if folder is not None:
            os.close(folder)

    def unpack(self):
        """The package unpacked as its checks unpack it (a package of another architecture
        with its game started by the emulator); its launcher, the game a player starts. The
        folder the game starts from is empty."""
        case, build = self.case, self.build
        shutil.rmtree(self.folder)
        os.mkdir(self.folder)
        env = dict(os.environ)
        if case.get("deb_arch"):
            env["EXILE_DEB_ARCH"] = case["deb_arch"]
            env["EXILE_EMULATOR"] = next(filter(None, map(shutil.which, case["emulator"])))
        subprocess.run([os.path.join(cases.REPO, "tests", "package", "check"), "unpack",
                        os.path.join(build["packages"], case["debs"]), build["version"],
                        self.names["root"]], env=env, check=True)
        return self.names["launcher"]

    def feed(self):
        if self.case.get("stdin") != "file":
            self.game.feed(inputs.chunks(self.case.get("input", ""), self.names))
        return True

    def finish(self, steps_taken):
        """Ends the game (killed when it hangs) and checks what it left."""
        game = self.game
        time_limit = float(os.environ.get("EXILE_TIME_LIMIT", self.case.get("time_limit", 20)))
        if not steps_taken:
            game.proc.kill()
            game.end(5)
        elif not game.end(time_limit):
            since = "its last step" if "steps" in self.case else "it started"
            self.failures.append(f"the game was still running {time_limit:g} s after {since} "
                                 "and had to be stopped")
        if self.stdout_file:
            with open(self.stdout_file, "rb") as f:
                game.out = bytearray(f.read())
        self.status, self.out, self.err = game.status, bytes(game.out), bytes(game.err)
        if self.case.get("home", "pipe").startswith("wine"):
            self.err = surroundings.without_wine_lines(self.err)
        self.peak_kib = game.peak_kib
        self.heard = None
        if self.env.get("SDL_AUDIODRIVER") == "disk" and "SDL_DISKAUDIOFILE" in self.env:
            self.heard = sound_in(self.env["SDL_DISKAUDIOFILE"])
        if steps_taken:
            log_folder = cases.substitute(self.expect.get("log_in", self.log_folder), self.names)
            self.failures += checks.check(self.expect, self, log_folder, self.names,
                                          self.output_limit)
            for path, was in self.before.items():
                if checks.listing(cases.substitute(path, self.names)) != was:
                    self.failures.append(f"{path} was changed")
            if self.expect.get("start_folder") == "empty" and os.listdir(self.folder):
                self.failures.append("the folder the game started from is not empty: " +
                                     " ".join(sorted(os.listdir(self.folder))))
        if self.failures and self.terminal:
            self.failures.append("the screen shows:\n" + game.screen())

    def close(self):
        if self.game and self.game.running():
            self.game.proc.kill()
            self.game.end(5)
        if self.sound:
            self.sound.close()
        if self.terminal:
            self.terminal.close()

    def take_steps(self, steps):
        """Plays the steps in order; False (with the reason in failures) when one cannot be
        taken."""
        game, names = self.game, self.names
        for step in steps:
            if "use" in step:
                if not self.take_steps(cases.shared("steps")[step["use"]]):
                    return False
            elif "wait" in step:
                shown = game.wait_for(cases.to_bytes(step["wait"], names), step.get("within", 20))
                if not shown and not (step.get("unless_ended") and not game.running()):
                    why = "ended" if not game.running() else "still runs"
                    return self.cannot(f"the game never showed \"{step['wait']}\" (it {why})")
            elif "screen" in step:
                if not game.screen_is(cases.to_bytes(step["screen"], names).decode(),
                                      step.get("within", 20)):
                    return self.cannot(f"the screen is not {step.get('name', 'the expected')}: "
                                       f"expected\n{homes.shown(cases.to_bytes(step['screen'], names).decode())}")
            elif "type" in step and "every" in step:  # a line at a time, each after a pause
                for line in inputs.whole(step["type"], names).splitlines(keepends=True):
                    time.sleep(step["every"])
                    game.type(line)
            elif "type" in step:
                game.type(inputs.whole(step["type"], names))
            elif "paste" in step:  # the page takes it as the browser hands it a paste
                game.paste(inputs.whole(step["paste"], names))
            elif "sleep" in step:
                time.sleep(step["sleep"])
            elif "signal" in step:
                game.signal(step["signal"])
            elif "close" in step:
                game.close_input()
            elif "hang_up" in step:
                game.hang_up()
            elif "music" in step:
                if not self.until(lambda: sound_in(self.env.get("SDL_DISKAUDIOFILE", "")), step):
                    return self.cannot("no music: the disk driver's file holds only silence")
            elif "streaming" in step:
                if not self.sound.streaming(step.get("within", 10)):
                    return self.cannot("the game's music never reached the sound server")
            elif "server" in step:
                self.sound.stop()
            elif "said" in step:  # what the case expects on standard error, or the game's end
                lines = [cases.to_bytes(t, names) for t in self.expect.get("stderr_lines", [])]
                self.until(lambda: all(line in game.err for line in lines), step)
            elif "running" in step:
                if not game.running():
                    return self.cannot(f"the game ended (status {game.status}): {step['running']}")
            else:
                raise ValueError(f"no such step: {step}")
        return True

    def cannot(self, why):
        self.failures.append(why)
        return False

    def until(self, condition, step):
        """Until the condition holds (True), the game ends or the step's time is up."""
        deadline = time.monotonic() + step.get("within", 20)
        while not condition():
            if time.monotonic() > deadline or not self.game.running():
                return condition()
            time.sleep(0.02)
        return True


def sound_in(path):
    """Whether SDL's disk driver has written sound that is not silence into path (a file)."""
    if not os.path.isfile(path):
        return False
    try:
        with open(path, "rb") as f:
            return any(chunk.strip(b"\0") for chunk in iter(lambda: f.read(1 << 16), b""))
    except OSError:
        return False
