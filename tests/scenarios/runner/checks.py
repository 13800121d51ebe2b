"""What a case expects of a play, checked; each check that fails says why in a line.

  transcript      CASE: as a transcript case, its .out, its .status, its .debug and its .err
                  where it has them (what else the expect says goes over them)
  status          the exit status (0 by default), a signal's name ("SIGPIPE"), a list of
                  those of which one must be it, or "any"
  stdout          the whole standard output: a text, { file = PATH } of the repository, or
                  { transcript = CASE } (its .out),
                  with `without_last_bytes = N` the output but for its last N bytes, with
                  `without_picture = true` the output but for the title picture, with
                  `own_picture = true` the game's own title picture where the small one stands
  stdout_starts   the text that standard output begins with
  has             texts that stand in standard output at least once
  count           { TEXT = N }: TEXT stands N times in standard output
  stderr          the whole standard error ("" by default), or a list of which one must be it
  stderr_lines    instead, the game's own lines on standard error (those beginning "exile"):
                  one for each text given, beginning with it; the libraries' lines may be
                  there too
  stderr_starts   instead, standard error is one line, which begins with this text (its end
                  depends on the machine)
  log             the whole log "debug": a text, or { transcript = CASE } (its .debug)
  log_is          "missing" (no log was made) or "folder" (the folder in its place is left)
  log_in          the folder where the log is looked for, if not the game's own
  stderr_matches  instead of stderr, a regular expression that the whole of it matches
  empty           folders that hold nothing afterwards
  unchanged       folders whose files, their modes and sizes are as the play found them
  files           { PATH = { has = [TEXT ...] } }: files the play left ({work}/...) and what
                  they hold
  peak_kib        a bound on the game's peak resident memory, in KiB
  same_output     every play of the case prints the same and ends the same
"""
import os
import re
import signal

from . import cases

CANNOT_WRITE = "the game wrote more than {} bytes: it goes on writing without reading"


def text_or_transcript(value, extension, names):
    if isinstance(value, dict) and "file" in value:  # a file of the repository
        with open(os.path.join(cases.REPO, value["file"]), "rb") as f:
            return f.read()
    if isinstance(value, dict):
        data = cases.transcript(value["transcript"], extension)
        picture = cases.transcript("title", ".pic")
        if value.get("without_picture"):  # where the game finds none, it shows none
            assert data.startswith(picture)
            data = data[len(picture):]
        if value.get("own_picture"):  # the game's own title picture where the small one stands
            with open(os.path.join(cases.REPO, "data", "pictures", "title.pic"), "rb") as f:
                data = data.replace(picture, f.read())
        return data[:len(data) - value.get("without_last_bytes", 0)]
    return cases.to_bytes(value, names)


def expected_stdout(expect, names):
    return text_or_transcript(as_transcript(expect)["stdout"], ".out", names)


def status_name(status):
    if status is None:
        return "none"
    return signal.Signals(-status).name if status < 0 else str(status)


def shown(data, limit=400):
    text = data[:limit].decode("latin-1")
    return text.encode("unicode_escape").decode() + ("..." if len(data) > limit else "")


def as_transcript(expect):
    """expect with its `transcript` made into what the case of that name holds: its .out, its
    .status and its .debug where it has them, under what expect says itself."""
    if not expect.get("transcript"):  # none, or "" where the defaults name one
        return {k: v for k, v in expect.items() if k != "transcript"}
    path = expect["transcript"]
    whole = {"stdout": {"transcript": path}}
    if os.path.exists(os.path.join(cases.TRANSCRIPTS, path + ".status")):
        whole["status"] = int(cases.transcript(path, ".status"))
    if os.path.exists(os.path.join(cases.TRANSCRIPTS, path + ".debug")):
        whole["log"] = {"transcript": path}
    if os.path.exists(os.path.join(cases.TRANSCRIPTS, path + ".err")):
        # One line of the game's own, which begins as given (its end depends on the machine).
        whole["stderr_starts"] = cases.transcript(path, ".err").decode()
    return {**whole, **{k: v for k, v in expect.items() if k != "transcript"}}


def check(expect, play, folder, names, output_limit):
    expect = as_transcript(expect)
    failures = []
    # The Windows build writes its text with CR LF line ends, on standard output and in the log.
    ends = (lambda b: b.replace(b"\n", b"\r\n")) if getattr(play, "crlf", False) else (lambda b: b)
    want = expect.get("status", 0)
    wanted = [str(w) for w in (want if isinstance(want, list) else [want])]
    if want != "any" and status_name(play.status) not in wanted:
        failures.append(f"exit status {status_name(play.status)}, expected {' or '.join(wanted)}")
    if len(play.out) > output_limit:
        failures.append(CANNOT_WRITE.format(output_limit))
    if "stdout" in expect:
        wanted_out = ends(expected_stdout(expect, names))
        if play.out != wanted_out:
            at = next((i for i, (a, b) in enumerate(zip(play.out, wanted_out)) if a != b),
                      min(len(play.out), len(wanted_out)))
            failures.append(f"standard output differs from the expected at byte {at} "
                            f"({len(play.out)} bytes, expected {len(wanted_out)}): "
                            f"\"{shown(play.out[at:at + 80])}\" where "
                            f"\"{shown(wanted_out[at:at + 80])}\" was expected")
    if "stdout_starts" in expect:
        start = ends(cases.to_bytes(expect["stdout_starts"], names))
        if not play.out.startswith(start):
            failures.append(f"standard output does not begin with \"{shown(start)}\" but with "
                            f"\"{shown(play.out[:len(start) + 20])}\"")
    for text in expect.get("has", []):
        if ends(cases.to_bytes(text, names)) not in play.out:
            failures.append(f"\"{text}\" is not in standard output")
    for text, n in expect.get("count", {}).items():
        found = play.out.count(ends(cases.to_bytes(text, names)))
        if found != n:
            failures.append(f"\"{text}\" is in standard output {found} times, expected {n}")
    if "stderr_starts" in expect:
        start = cases.to_bytes(expect["stderr_starts"], names)
        if not play.err.startswith(start) or play.err.count(b"\n") != 1 or not play.err.endswith(b"\n"):
            failures.append(f"standard error is \"{shown(play.err, 4000)}\", not one line that "
                            f"begins with \"{shown(start)}\"")
        errors = None
    elif "stderr_lines" in expect:
        failures += said(expect["stderr_lines"], play.err, names)
        errors = None
    elif "stderr_matches" in expect:
        if not re.fullmatch(expect["stderr_matches"], play.err.decode("latin-1")):
            failures.append(f"standard error is \"{shown(play.err, 4000)}\", which is not "
                            f"{expect['stderr_matches']}")
        errors = None
    else:
        errors = expect.get("stderr", "")
        allowed = [cases.to_bytes(e, names) for e in (errors if isinstance(errors, list) else [errors])]
    if errors is not None and play.err not in allowed:
        failures.append(f"standard error is \"{shown(play.err, 4000)}\", expected " +
                        " or ".join(f"\"{shown(a)}\"" for a in allowed))
    log = os.path.join(folder, "debug")
    if "log" in expect:
        try:
            with open(log, "rb") as f:
                kept = f.read()
        except OSError as e:
            kept = f"({e.strerror})".encode()
        if kept != ends(text_or_transcript(expect["log"], ".debug", names)):
            failures.append(f"the log \"debug\" holds \"{shown(kept)}\", not the expected")
    if expect.get("log_is") == "missing" and os.path.lexists(log):
        failures.append("a log \"debug\" was made")
    if expect.get("log_is") == "folder" and not os.path.isdir(log):
        failures.append("the folder \"debug\" is gone")
    for path, wanted in expect.get("files", {}).items():
        path = cases.substitute(path, names)
        try:
            with open(path, "rb") as f:
                kept = f.read()
        except OSError as e:
            failures.append(f"{path}: {e.strerror}")
            continue
        for text in wanted.get("has", []):
            if cases.to_bytes(text, names) not in kept:
                failures.append(f"\"{text}\" is not in {os.path.basename(path)}, which holds:\n"
                                + kept[:12000].decode("latin-1"))
    for folder in expect.get("empty", []):
        folder = cases.substitute(folder, names)
        if os.listdir(folder):
            failures.append(f"{folder} is not empty: {' '.join(sorted(os.listdir(folder)))}")
    if "peak_kib" in expect and (play.peak_kib or 0) > expect["peak_kib"]:
        failures.append(f"the game's peak memory was {play.peak_kib} KiB, "
                        f"more than {expect['peak_kib']} KiB")
    return failures


def said(wanted, err, names):
    """The game's lines on standard error against those wanted: each begins with one."""
    wanted = [cases.to_bytes(w, names) for w in wanted]
    lines = [line for line in err.split(b"\n") if line.startswith(b"exile")]
    failures = [f"not said: \"{shown(w)}\"" for w in wanted
                if not any(line.startswith(w) for line in lines)]
    failures += [f"said what it should not: \"{shown(line)}\"" for line in lines
                 if not any(line.startswith(w) for w in wanted)]
    if failures:
        failures.append(f"standard error: \"{shown(err, 3000)}\"")
    return failures


def listing(folder):
    """The files under folder with their modes and sizes (a link by its target)."""
    found = []
    for root, dirs, files in os.walk(folder):
        for name in sorted(dirs + files):
            path = os.path.join(root, name)
            info = os.lstat(path)
            target = os.readlink(path) if os.path.islink(path) else ""
            found.append((os.path.relpath(path, folder), info.st_mode, info.st_size, target))
    return sorted(found)


def same_play(first, other):
    """What sets a play apart from the first of its case."""
    failures = []
    if other.status != first.status:
        failures.append(f"exit status {status_name(other.status)}, "
                        f"where the first play ended with {status_name(first.status)}")
    if other.out != first.out:
        at = next((i for i, (a, b) in enumerate(zip(other.out, first.out)) if a != b),
                  min(len(other.out), len(first.out)))
        failures.append(f"standard output differs from the first play's at byte {at}: "
                        f"\"{shown(other.out[at:at + 80])}\" where it had "
                        f"\"{shown(first.out[at:at + 80])}\"")
    return failures
