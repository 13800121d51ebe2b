"""What a case expects of a play, checked; each check that fails says why in a line.

  transcript      CASE: as a transcript case, its .out, its .status, its .debug and its .err
                  where it has them (what else the expect says goes over them)
  status          the exit status (0 by default), a signal's name ("SIGPIPE"), a list of
                  those of which one must be it, or "any"
  stdout          the whole standard output: a text, { file = PATH } of the repository
                  (with `before = TEXT`, after that text), or { transcript = CASE } (its .out),
                  with `without_last_bytes = N` the output but for its last N bytes, with
                  `without_picture = true` the output but for the title picture, with
                  `own_picture = true` the game's own title picture where the small one stands
  stdout_starts   the text that standard output begins with
  has             texts that stand in standard output at least once
  count           { TEXT = N }: TEXT stands N times in standard output
  stderr          the whole standard error ("" by default), as stdout gives it (a text, a
                  file ...), or a list of which one must be it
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
  files           { PATH = { ... } }: files the play left ({work}/...): `has = [TEXT ...]`
                  what a file holds, `link = TARGET` a link and where it leads, `holds =
                  [NAME ...]` everything a folder holds, `kept = true` the same file (or
                  folder, or link) as before the play, not one made anew
  peak_kib        a bound on the game's peak resident memory, in KiB
  same_output     every play of the case prints the same and ends the same
  cursor          "shown" or "hidden": the terminal's cursor once the game has ended
  console_calls   { NAME = N }: the calls of the console (wine's relay log, `relay = true`)
                  that the program's main thread made of each function NAME, the narrow and
                  wide forms as one (WriteConsole, FillConsoleOutputCharacter ...); N a
                  number, or "some" (at least one)
  console_calls_added
                  { NAME = N }: what the last play of the case asked of the console beyond the
                  first (over a list of `times`): N more calls of each NAME, and of nothing
                  else; {} nothing more at all
"""
import os
import re
import signal

from . import cases

CANNOT_WRITE = "the game wrote more than {} bytes: it goes on writing without reading"


def text_or_transcript(value, extension, names):
    if isinstance(value, dict) and "file" in value:  # a file of the repository, after a text
        with open(os.path.join(cases.REPO, value["file"]), "rb") as f:
            return cases.to_bytes(value.get("before", ""), names) + f.read()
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
    # The Windows build writes its text with CR LF line ends, on standard output and error and
    # in the log.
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
        start = ends(cases.to_bytes(expect["stderr_starts"], names))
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
        allowed = [ends(text_or_transcript(e, ".err", names))
                   for e in (errors if isinstance(errors, list) else [errors])]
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
    for written, wanted in expect.get("files", {}).items():
        failures += check_file(cases.substitute(written, names), wanted, names,
                               play.kept.get(written) if getattr(play, "kept", None) else None)
    for folder in expect.get("empty", []):
        folder = cases.substitute(folder, names)
        if os.listdir(folder):
            failures.append(f"{folder} is not empty: {' '.join(sorted(os.listdir(folder)))}")
    if "peak_kib" in expect and (play.peak_kib or 0) > expect["peak_kib"]:
        failures.append(f"the game's peak memory was {play.peak_kib} KiB, "
                        f"more than {expect['peak_kib']} KiB")
    if "cursor" in expect and play.terminal.cursor_visible != (expect["cursor"] == "shown"):
        failures.append(f"the cursor is not {expect['cursor']} after the end")
    if "console_calls" in expect:
        failures += calls(expect["console_calls"], play.console_calls)
    return failures


def check_file(path, wanted, names, identity_before):
    """What the play left at path, against what a case's `files` wants of it."""
    failures = []
    if "link" in wanted:
        target = os.readlink(path) if os.path.islink(path) else None
        if target != cases.substitute(wanted["link"], names):
            failures.append(f"{path} is no link to {cases.substitute(wanted['link'], names)}" +
                            (f": it leads to {target}" if target else ""))
    if "holds" in wanted:
        held = sorted(os.listdir(path)) if os.path.isdir(path) else None
        if held != sorted(wanted["holds"]):
            failures.append(f"{path} holds {' '.join(held) if held else 'nothing'}, not "
                            f"{' '.join(sorted(wanted['holds']))}")
    if wanted.get("kept") and identity(path) != identity_before:
        failures.append(f"{path} was made anew (or taken away): it is not the one the play found")
    if "has" in wanted:
        try:
            with open(path, "rb") as f:
                kept = f.read()
        except OSError as e:
            return failures + [f"{path}: {e.strerror}"]
        for text in wanted["has"]:
            if cases.to_bytes(text, names) not in kept:
                failures.append(f"\"{text}\" is not in {os.path.basename(path)}, which holds:\n"
                                + kept[:12000].decode("latin-1"))
    return failures


def identity(path):
    """What tells a file from one made anew in its place: its inode and its time of change
    (a link's own), or None where there is none."""
    try:
        info = os.lstat(path)
    except OSError:
        return None
    return info.st_ino, info.st_mtime_ns


def calls(wanted, made):
    """The console calls of a play against those wanted."""
    if made is None:
        return ["no relay log of the console calls (the case needs relay = true)"]
    failures = []
    for name, n in wanted.items():
        got = made.get(name, 0)
        if (n == "some" and got == 0) or (n != "some" and got != n):
            failures.append(f"{got} calls of {name}, expected {n}")
    if failures:
        failures.append("the console calls: " + calls_shown(made))
    return failures


def calls_added(wanted, first, last):
    """What the last play asked of the console beyond the first, against what is wanted."""
    if first is None or last is None:
        return ["no relay log of the console calls (the case needs relay = true)"]
    added = {name: last.get(name, 0) - first.get(name, 0) for name in set(first) | set(last)}
    added = {name: n for name, n in added.items() if n}
    if added == wanted:
        return []
    return [f"what the last play asked of the console beyond the first is {calls_shown(added)}, "
            f"expected {calls_shown(wanted)} (the first play: {calls_shown(first)}; "
            f"the last: {calls_shown(last)})"]


def calls_shown(counts):
    return ", ".join(f"{name} {n}" for name, n in sorted(counts.items())) or "nothing"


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
