"""Playing a case: its surroundings set up, the game started in its home, typed into step by
step, stopped when it hangs, and checked.

A case plays once, or once for each value where it gives a list of numbers (a repeat's
`times`, a `sleep`, a limit), `rounds` times over; the first play that fails ends it.
"""
import copy
import itertools
import os
import shutil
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
        if need.startswith("/") and not os.path.exists(need):
            raise Skip(f"there is no {need} here")
        if need not in ("real audio", "no sanitizers") and not need.startswith("/") \
                and not shutil.which(need):
            raise Skip(f"{need} is not installed")
    if case.get("home") == "terminal" and not homes.load_vterm():
        raise Skip("libvterm is not installed (Debian libvterm0)")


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
    for round in range(rounds):
        for label, one in plays:
            what = ", ".join(p for p in (f"round {round + 1}" if rounds > 1 else "", label) if p)
            result = play_once(one, build, bin)
            if "limits" in case and result.status == 127 and LOADER_FAILED in result.err:
                continue  # too little to start at all: nothing of the game ran
            if label:
                peak = f", peak memory {result.peak_kib} KiB" if "peak_kib" in expect else ""
                music = {None: "", True: ", with music", False: ", without music"}[result.heard]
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


class Play:
    """What one play left: its status, output, errors, folder and peak memory."""
    failures = []


def play_once(case, build, bin):
    work, play = surroundings.new_folder()
    try:
        return play_in(case, build, bin, work, play)
    finally:
        surroundings.remove_folder(work)


def play_in(case, build, bin, work, play):
    names = {"work": work, "play": play, "repo": cases.REPO}
    expect = case.get("expect", {})
    env = {k: v for k, v in os.environ.items() if k not in SOUND_VARIABLES}
    for name, value in case.get("env", {}).items():
        value = cases.substitute(value, names)
        # A sanitizer's options go with those the test was given.
        if name.endswith("SAN_OPTIONS") and env.get(name):
            value = env[name] + ":" + value
        env[name] = value
    for name in case.get("unset", []):
        env.pop(name, None)
    ids, before, bin = surroundings.as_user(case.get("user"), work, play, bin)
    surroundings.break_files(play, case.get("files", []), names)
    before = before + surroundings.limits_prefix(case.get("limits"), build["sanitized"], env)
    before += [cases.substitute(w, names) for w in case.get("wrapper", [])]

    output = case.get("output", "pipe")
    ignore = list(case.get("ignore", []))
    stdout_file = None
    if output == "file as long as expected":
        # A file that may grow to the size of the expected output and no more; past it the
        # write fails (SIGXFSZ ignored) instead of ending the game.
        size = len(checks.expected_stdout(expect, names))
        before = ["prlimit", f"--fsize={size}", "--"] + before
        ignore.append("XFSZ")
        output = stdout_file = os.path.join(work, "out")
    terminal = homes.Terminal(homes.load_vterm()) if case.get("home") == "terminal" else None
    output_limit = case.get("output_limit", 16 << 20)
    if case.get("output_limit_per_input_byte") and "input" in case:
        output_limit = (1 << 20) + case["output_limit_per_input_byte"] * \
            len(inputs.whole(case["input"], names))

    game = homes.Game(before + [bin], play, env, terminal=terminal, output=output,
                      output_limit=output_limit, prepare=surroundings.in_child(ignore), user=ids)
    result = Play()
    result.failures = []
    time_limit = float(os.environ.get("EXILE_TIME_LIMIT", case.get("time_limit", 20)))
    if "steps" in case:
        ok = take_steps(game, case["steps"], names, env, result.failures)
    else:
        game.feed(inputs.chunks(case.get("input", ""), names))
        ok = True
    if ok and not game.end(time_limit):
        result.failures.append(f"the game was still running {time_limit:g} s after "
                               f"{'its last step' if 'steps' in case else 'it started'} "
                               "and had to be stopped")
    elif not ok:
        game.proc.kill()
        game.end(5)
    if stdout_file:
        with open(stdout_file, "rb") as f:
            game.out = bytearray(f.read())
    result.status, result.out, result.err = game.status, bytes(game.out), bytes(game.err)
    result.peak_kib = game.peak_kib
    result.heard = None
    if env.get("SDL_AUDIODRIVER") == "disk" and "SDL_DISKAUDIOFILE" in env:
        result.heard = sound_in(env["SDL_DISKAUDIOFILE"])
    if ok:
        result.failures += checks.check(expect, result, play, names, output_limit)
    if result.failures and terminal:
        result.failures.append("the screen shows:\n" + game.screen())
    if terminal:
        terminal.close()
    return result


def take_steps(game, steps, names, env, failures):
    """Plays the steps in order; False (with the reason in failures) when one cannot be taken."""
    for step in steps:
        if "use" in step:
            if not take_steps(game, cases.shared("steps")[step["use"]], names, env, failures):
                return False
        elif "wait" in step:
            text = cases.to_bytes(step["wait"], names)
            if not game.wait_for(text, step.get("within", 20)):
                why = "ended" if not game.running() else "still runs"
                failures.append(f"the game never showed \"{step['wait']}\" (it {why})")
                return False
        elif "type" in step and "every" in step:  # a line at a time, each after a pause
            for line in inputs.whole(step["type"], names).splitlines(keepends=True):
                time.sleep(step["every"])
                game.type(line)
        elif "type" in step:
            game.type(inputs.whole(step["type"], names))
        elif "sleep" in step:
            time.sleep(step["sleep"])
        elif "signal" in step:
            game.signal(step["signal"])
        elif "close" in step:
            game.close_input()
        elif "hang_up" in step:
            game.hang_up()
        elif "music" in step:
            if not wait_for_music(game, env.get("SDL_DISKAUDIOFILE", ""), step.get("within", 20)):
                failures.append("no music: the disk driver's file holds only silence")
                return False
        elif "running" in step:
            if not game.running():
                failures.append(f"the game ended (status {game.status}): {step['running']}")
                return False
        else:
            raise ValueError(f"no such step: {step}")
    return True


def sound_in(path):
    """Whether SDL's disk driver has written sound that is not silence into path."""
    try:
        with open(path, "rb") as f:
            return any(chunk.strip(b"\0") for chunk in iter(lambda: f.read(1 << 16), b""))
    except OSError:
        return False


def wait_for_music(game, path, within):
    deadline = time.monotonic() + within
    while time.monotonic() < deadline and game.running():
        if sound_in(path):
            return True
        time.sleep(0.05)
    return False
