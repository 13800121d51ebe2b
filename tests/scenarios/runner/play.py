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
import tempfile
import time

from . import cases, checks, homes, inputs, surroundings
from .surroundings import Skip

LOADER_FAILED = b"error while loading shared libraries"
# The homes where the game is installed and played through its launcher.
INSTALLED = ("package", "prefix")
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
    if home == "prefix" and not (build["prefix"] and os.path.exists(build["prefix"])):
        raise Skip("no install here: package.prefix installs the game into its prefix")
    if any("{zip}" in str(line) for line in case.get("files", [])) and not windows_zip(build):
        raise Skip("no zip of the Windows build here: windows.package makes it")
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
    typed = list(inputs.pieces(case.get("input", [])))
    for step in case.get("steps", []):
        if isinstance(step.get("sleep"), list):
            places.append((step, "sleep", "after {} s"))
        typed += inputs.pieces(step.get("type", []))
    for piece in typed:
        if isinstance(piece, dict) and isinstance(piece.get("times"), list):
            # A text repeated into a line of so many bytes, or lines repeated so many times.
            lines = piece.get("repeat", "").endswith("\\n")
            places.append((piece, "times", "{} times" if lines else "a line of {} bytes"))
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


def windows_zip(build):
    """The zip of the Windows build ("package" target), beside exile.exe, or None."""
    if not build["exe"] or not build["version"]:
        return None
    path = os.path.join(os.path.dirname(build["exe"]),
                        f"exile-{build['version']}-windows-x86_64.zip")
    return path if os.path.exists(path) else None


def run(case, build, bin):
    """Plays the case; returns what went wrong (nothing when all held). Raises Skip. The
    package is unpacked once for all the plays of a case."""
    check_needs(case, build)
    if case.get("home") != "package":
        return run_plays(case, build, bin, None)
    installed = tempfile.mkdtemp(prefix="exile-package.")
    try:
        unpack(case, build, installed)
        return run_plays(case, build, bin, installed)
    finally:
        shutil.rmtree(installed, ignore_errors=True)


def unpack(case, build, root):
    """The package unpacked as its checks unpack it (a package of another architecture with
    its game started by the emulator)."""
    env = dict(os.environ)
    if case.get("deb_arch"):
        env["EXILE_DEB_ARCH"] = case["deb_arch"]
        env["EXILE_EMULATOR"] = next(filter(None, map(shutil.which, case["emulator"])))
    subprocess.run([os.path.join(cases.REPO, "tests", "package", "check"), "unpack",
                    os.path.join(build["packages"], case["debs"]), build["version"], root],
                   env=env, check=True)


def run_plays(case, build, bin, installed):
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
            result = play_once(one, build, bin, installed)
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
            last = result
    if "console_calls_added" in expect:
        return checks.calls_added(expect["console_calls_added"], first.console_calls,
                                  last.console_calls)
    if expect.get("music") == "sometimes":
        if not heard[False]:
            return ["no play was silent: the limits never left the music without room"]
        if not heard[True]:
            return ["no play had music, not even with the most room"]
    return []


def play_once(case, build, bin, installed):
    """One play of the case in a new folder, gone afterwards; what it left, checked."""
    work, folder = surroundings.new_folder(case.get("home") not in INSTALLED)
    try:
        one = Play(case, build, work, folder, installed)
        try:
            one.start(bin)
            one.finish(one.take_steps(case["steps"]) if "steps" in case else one.feed())
        finally:
            one.close()
        return one
    finally:
        surroundings.remove_folder(work)


class Play:
    """One play: its surroundings, the game in its home (or several games at once, `together`),
    and what it left (status, out, err, peak_kib, heard: whether the disk driver's file holds
    music; console_calls, from wine's relay log; failures)."""

    def __init__(self, case, build, work, folder, installed=None):
        self.case, self.build, self.work, self.folder = case, build, work, folder
        self.expect = case.get("expect", {})
        self.names = {"work": work, "play": folder, "repo": cases.REPO,
                      "version": build["version"] or ""}
        for name in ("exe", "probes"):
            if build.get(name):
                self.names[name] = build[name]
        if windows_zip(build):
            self.names["zip"] = windows_zip(build)
        self.failures = []
        self.before = {}  # the folders that must stay as they are, as the play found them
        self.kept = {}    # the files that must stay the same files, as the play found them
        self.sound = self.terminal = self.game = None
        self.games = []
        self.stopped_at = 0  # how much the game had written when it was last stopped
        self.env = {k: v for k, v in os.environ.items() if k not in SOUND_VARIABLES}
        self.log_folder = folder
        home = case.get("home", "pipe")
        self.root = None  # where the installed game is: the package unpacked, the prefix
        if home in INSTALLED:
            # The installed game as a player starts it: from a folder of no importance, with
            # little in the environment, its own folder made in HOME.
            player = os.path.join(work, "home")
            os.mkdir(player)
            self.log_folder = os.path.join(player, ".local", "state", "exile")
            if home == "package":
                self.root = installed
                usr = os.path.join(installed, "usr")
                launcher = os.path.join(usr, "games", "exile")
            else:
                self.root = usr = build["prefix"]
                launcher = os.path.join(usr, "games", "exile")
            self.names.update(home=player, root=self.root, state=self.log_folder,
                              launcher=launcher,
                              data=os.path.join(usr, "share", "games", "exile", "data"))
            self.env = {"PATH": "/usr/bin:/bin", "SDL_AUDIODRIVER": "dummy", "HOME": player}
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
        home = case.get("home", "pipe")
        if home in INSTALLED:
            bin = names["launcher"]
        if home == "page":
            self.game = homes.Page(os.path.join(cases.REPO, "tests", "web", "scenario.js"),
                                   self.build["site"], self.folder, env)
            self.games = [self.game]
            self.output_limit, self.stdout_file, self.crlf = 16 << 20, None, False
            return
        self.ids, before, bin = surroundings.as_user(case.get("user"), self.work, self.folder,
                                                     bin, self.root)
        surroundings.break_files(self.folder, case.get("files", []), names)
        if home in INSTALLED:
            surroundings.own_tree(names["home"], self.ids)  # the player's home is the player's
        if "command" in case:  # the game started otherwise: through a link, a copy, a probe
            bin = cases.substitute(case["command"], names)
        elif home.startswith("wine"):
            bin = self.build["exe"]
        before += surroundings.limits_prefix(case.get("limits"), self.build["sanitized"], env)
        before += [cases.substitute(w, names) for w in case.get("wrapper", [])]
        output = case.get("output", "pipe")
        self.ignore = list(case.get("ignore", []))
        self.stdout_file = None
        if output == "file as long as expected":
            # A file that may grow to the size of the expected output and no more; past it the
            # write fails (SIGXFSZ ignored) instead of ending the game.
            size = len(checks.expected_stdout(self.expect, names))
            before = ["prlimit", f"--fsize={size}", "--"] + before
            self.ignore.append("XFSZ")
            output = self.stdout_file = os.path.join(self.work, "out")
        elif output == "file":
            output = self.stdout_file = os.path.join(self.work, "out")
        self.output = output
        self.crlf = home == "wine"
        if home.startswith("wine"):
            # The Windows build under wine, which writes its text with CR LF line ends.
            surroundings.use_wine(self.build["wine_prefix"], env)
            if case.get("relay"):
                surroundings.use_relay(env)
            before = before + ["wine"]
        if home in ("terminal", "wine console"):
            # wine's console is as tall as the Windows console the game expects: 25 rows.
            self.terminal = homes.Terminal(homes.load_vterm(), 25 if home.startswith("wine") else 24)
        elif home == "pty":
            window = case.get("window", {})
            self.terminal = homes.Pty(window.get("columns", homes.COLUMNS), window.get("rows", 24))
        self.output_limit = case.get("output_limit", 16 << 20)
        if case.get("output_limit_per_input_byte") and "input" in case:
            self.output_limit = (1 << 20) + case["output_limit_per_input_byte"] * \
                len(inputs.whole(case["input"], names))
        self.sound = surroundings.Sound(case.get("sound"), self.work, env)
        self.argv = before + [bin] + [cases.substitute(a, names) for a in case.get("arguments", [])]
        for n, earlier in enumerate(case.get("played_before", [])):
            self.play_before(n + 1, earlier)
        self.before = {path: checks.listing(cases.substitute(path, names))
                       for path in self.expect.get("unchanged", [])}
        self.kept = {path: checks.identity(cases.substitute(path, names))
                     for path, wanted in self.expect.get("files", {}).items() if wanted.get("kept")}
        together = case.get("together", 1)
        if together == 1:
            self.games = [self.launch()]
        else:
            # Each waits for its line, so that all of them start at the same moment.
            barrier, go = os.pipe()
            try:
                self.games = [self.launch(barrier) for _ in range(together)]
                os.write(go, b"\n" * together)
            finally:
                os.close(barrier)
                os.close(go)
        self.game = self.games[0]

    def launch(self, barrier=None):
        """The game started in the play's surroundings."""
        case, names = self.case, self.names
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
        game = homes.Game(self.argv, self.folder, self.env, terminal=self.terminal,
                          output=self.output, output_limit=self.output_limit, user=self.ids,
                          prepare=surroundings.in_child(self.ignore), stdin=stdin,
                          input_closed=case.get("stdin") == "closed", barrier=barrier,
                          errors_shown=case.get("errors_shown", False))
        if hasattr(stdin, "close"):
            stdin.close()
        if folder is not None:
            os.close(folder)
        return game

    def play_before(self, n, earlier):
        """A play before the case's own, in the same surroundings: its input typed, its end
        awaited; it must end well, and what it left is the case's to find."""
        game = homes.Game(self.argv, self.folder, self.env, output_limit=self.output_limit,
                          user=self.ids, prepare=surroundings.in_child(self.ignore))
        game.feed(inputs.chunks(earlier.get("input", ""), self.names))
        if not game.end(float(self.case.get("time_limit", 20))):
            raise RuntimeError(f"the play before the case's ({n}) was still running at its "
                               "time limit")
        if game.status != 0:
            err = surroundings.without_wine_lines(bytes(game.err)) if self.crlf else game.err
            raise RuntimeError(f"the play before the case's ({n}) ended with status "
                               f"{checks.status_name(game.status)}: {checks.shown(err)}")

    def feed(self):
        if self.case.get("stdin") != "file":
            for game in self.games:
                game.feed(inputs.chunks(self.case.get("input", ""), self.names))
        return True

    def finish(self, steps_taken):
        """Ends the games (killed when they hang) and checks what each left."""
        time_limit = float(os.environ.get("EXILE_TIME_LIMIT", self.case.get("time_limit", 20)))
        ended = []
        for game in self.games:
            if not steps_taken:
                game.proc.kill()
                game.end(5)
            else:
                ended.append(game.end(time_limit))
        results = [self.result(game) for game in self.games]
        first = results[0]
        self.status, self.out, self.err = first.status, first.out, first.err
        self.peak_kib, self.console_calls = first.peak_kib, first.console_calls
        self.heard = None
        if self.env.get("SDL_AUDIODRIVER") == "disk" and "SDL_DISKAUDIOFILE" in self.env:
            self.heard = sound_in(self.disk_file())
        if not steps_taken:
            return self.screen_on_failure()
        for n, (result, done) in enumerate(zip(results, ended)):
            which = f"game {n + 1} of {len(results)}: " if len(results) > 1 else ""
            if not done:
                since = "its last step" if "steps" in self.case else "it started"
                self.failures.append(f"{which}the game was still running {time_limit:g} s after "
                                     f"{since} and had to be stopped")
            log_folder = cases.substitute(self.expect.get("log_in", self.log_folder), self.names)
            self.failures += [which + f for f in checks.check(self.expect, result, log_folder,
                                                              self.names, self.output_limit)]
        for path, was in self.before.items():
            if checks.listing(cases.substitute(path, self.names)) != was:
                self.failures.append(f"{path} was changed")
        if self.expect.get("start_folder") == "empty" and os.listdir(self.folder):
            self.failures.append("the folder the game started from is not empty: " +
                                 " ".join(sorted(os.listdir(self.folder))))
        self.screen_on_failure()

    def result(self, game):
        """What one game left, as the checks read it."""
        done = Result(status=game.status, out=bytes(game.out), err=bytes(game.err),
                      peak_kib=game.peak_kib, crlf=self.crlf, terminal=self.terminal,
                      kept=self.kept, console_calls=None)
        if self.stdout_file:
            with open(self.stdout_file, "rb") as f:
                done.out = f.read()
        if self.case.get("home", "pipe").startswith("wine"):
            relay, done.err = surroundings.relay_apart(done.err)
            done.err = surroundings.without_wine_lines(done.err)
            if self.case.get("relay"):
                done.console_calls = surroundings.console_calls(relay)
        return done

    def screen_on_failure(self):
        if self.failures and self.terminal and not self.terminal.raw:
            self.failures.append("the screen shows:\n" + self.game.screen())

    def close(self):
        for game in self.games:
            if game.running():
                game.proc.kill()
                game.end(5)
        if self.sound:
            self.sound.close()
        if self.terminal:
            self.terminal.close()

    def disk_file(self):
        """SDL's disk driver's file; a relative name is the game's folder's."""
        return os.path.join(self.folder, self.env.get("SDL_DISKAUDIOFILE", ""))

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
                text = cases.to_bytes(step["screen"], names).decode()
                if not game.screen_is(text, step.get("within", 20), step.get("colours", False)):
                    coloured = ", with its colours (ESC as \\e)" if step.get("colours") else ""
                    now = game.screen(step.get("colours", False)).replace("\x1b", "\\e")
                    return self.cannot(f"the screen is not {step.get('name', 'the expected')}"
                                       f"{coloured}: expected\n"
                                       f"{homes.shown(text).replace(chr(27), chr(92) + 'e')}\n"
                                       f"but it shows\n{now}")
            elif "type" in step and step.get("every") == "write":
                # A line at a time, each once the console has been written since the last.
                for line in inputs.whole(step["type"], names).splitlines(keepends=True):
                    writes = surroundings.console_writes(game.err)
                    game.type(line)
                    if not self.until(lambda: surroundings.console_writes(game.err) > writes, step):
                        return self.cannot(f"no console write after \"{checks.shown(line)}\" "
                                           f"was typed ({writes} before it)")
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
                if step["signal"] == "STOP":
                    self.stopped_at = len(game.out)
                if not game.signal(step["signal"]):
                    return self.cannot("the game did not stop")
            elif "redrawn" in step:
                if not self.redrawn(step):
                    return False
            elif "stop_output" in step:
                game.stop_output()
            elif "asleep" in step:
                if not game.asleep(step["asleep"]):
                    return self.cannot(f"the game does not sleep while it waits: its thread is "
                                       f"{game.state()} (R runs)")
            elif "cursor" in step:
                if not game.terminal_has("cursor_visible", step["cursor"] == "shown",
                                         step.get("within", 20)):
                    return self.cannot(f"the cursor is not {step['cursor']}")
            elif "title" in step:
                want = cases.to_bytes(step["title"], names).decode()
                if not game.terminal_has("title", want, step.get("within", 20)):
                    return self.cannot(f"the window's title is \"{self.terminal.title}\", "
                                       f"not \"{want}\"")
            elif "close" in step:
                game.close_input()
            elif "hang_up" in step:
                game.hang_up()
            elif "music" in step and step["music"]:
                if not self.until(lambda: sound_in(self.disk_file()), step):
                    return self.cannot("no music: the disk driver's file holds only silence")
            elif "music" in step:  # silence for a while
                time.sleep(step.get("within", 2))
                if sound_in(self.disk_file()):
                    return self.cannot(f"music within {step.get('within', 2)} s, where none "
                                       "should sound")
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

    def redrawn(self, step):
        """What the game wrote since it was stopped is, within the step's time, what it had
        written since its last clear (ESC [2J) before that, or since it started: the screen
        shown again whole."""
        game = self.game
        before = bytes(game.out[:self.stopped_at])
        clear = before.rfind(b"\x1b[2J")
        screen = before[max(clear, 0):]
        since = lambda: bytes(game.out[self.stopped_at:])  # noqa: E731
        self.until(lambda: len(since()) >= len(screen), step)
        time.sleep(0.1)  # anything more it writes
        if since() != screen:
            return self.cannot(f"after the stop the game wrote \"{checks.shown(since(), 2000)}\", "
                               f"not its screen again: \"{checks.shown(screen, 2000)}\"")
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


class Result:
    """What one game left: status, out, err, peak_kib; crlf (its text's line ends are CR LF),
    terminal (the one it played on), kept (the files' identities before it), console_calls."""

    def __init__(self, **fields):
        self.__dict__.update(fields)


def sound_in(path):
    """Whether SDL's disk driver has written sound that is not silence into path (a file)."""
    if not os.path.isfile(path):
        return False
    try:
        with open(path, "rb") as f:
            return any(chunk.strip(b"\0") for chunk in iter(lambda: f.read(1 << 16), b""))
    except OSError:
        return False
