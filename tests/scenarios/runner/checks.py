"""What a case expects of a play, checked; each check that fails says why in a line.

  status          the exit status (0 by default), a signal's name ("SIGPIPE"), a list of
                  those of which one must be it, or "any"
  stdout          the whole standard output: a text, or { transcript = CASE } (its .out),
                  with `without_last_bytes = N` the output but for its last N bytes
  stdout_starts   the text that standard output begins with
  has             texts that stand in standard output at least once
  count           { TEXT = N }: TEXT stands N times in standard output
  stderr          the whole standard error ("" by default), or a list of which one must be it
  log             the whole log "debug": a text, or { transcript = CASE } (its .debug)
  log_is          "missing" (no log was made) or "folder" (the folder in its place is left)
  files           { PATH = { has = [TEXT ...] } }: files the play left ({work}/...) and what
                  they hold
  peak_kib        a bound on the game's peak resident memory, in KiB
  same_output     every play of the case prints the same and ends the same
"""
import os
import signal

from . import cases

CANNOT_WRITE = "the game wrote more than {} bytes: it goes on writing without reading"


def text_or_transcript(value, extension, names):
    if isinstance(value, dict):
        data = cases.transcript(value["transcript"], extension)
        cut = value.get("without_last_bytes", 0)
        return data[:len(data) - cut]
    return cases.to_bytes(value, names)


def expected_stdout(expect, names):
    return text_or_transcript(expect["stdout"], ".out", names)


def status_name(status):
    if status is None:
        return "none"
    return signal.Signals(-status).name if status < 0 else str(status)


def shown(data, limit=400):
    text = data[:limit].decode("latin-1")
    return text.encode("unicode_escape").decode() + ("..." if len(data) > limit else "")


def check(expect, play, folder, names, output_limit):
    failures = []
    want = expect.get("status", 0)
    wanted = [str(w) for w in (want if isinstance(want, list) else [want])]
    if want != "any" and status_name(play.status) not in wanted:
        failures.append(f"exit status {status_name(play.status)}, expected {' or '.join(wanted)}")
    if len(play.out) > output_limit:
        failures.append(CANNOT_WRITE.format(output_limit))
    if "stdout" in expect:
        wanted_out = expected_stdout(expect, names)
        if play.out != wanted_out:
            at = next((i for i, (a, b) in enumerate(zip(play.out, wanted_out)) if a != b),
                      min(len(play.out), len(wanted_out)))
            failures.append(f"standard output differs from the expected at byte {at} "
                            f"({len(play.out)} bytes, expected {len(wanted_out)}): "
                            f"\"{shown(play.out[at:at + 80])}\" where "
                            f"\"{shown(wanted_out[at:at + 80])}\" was expected")
    if "stdout_starts" in expect:
        start = cases.to_bytes(expect["stdout_starts"], names)
        if not play.out.startswith(start):
            failures.append(f"standard output does not begin with \"{shown(start)}\" but with "
                            f"\"{shown(play.out[:len(start) + 20])}\"")
    for text in expect.get("has", []):
        if cases.to_bytes(text, names) not in play.out:
            failures.append(f"\"{text}\" is not in standard output")
    for text, n in expect.get("count", {}).items():
        found = play.out.count(cases.to_bytes(text, names))
        if found != n:
            failures.append(f"\"{text}\" is in standard output {found} times, expected {n}")
    errors = expect.get("stderr", "")
    allowed = [cases.to_bytes(e, names) for e in (errors if isinstance(errors, list) else [errors])]
    if play.err not in allowed:
        failures.append(f"standard error is \"{shown(play.err, 4000)}\", expected " +
                        " or ".join(f"\"{shown(a)}\"" for a in allowed))
    log = os.path.join(folder, "debug")
    if "log" in expect:
        try:
            with open(log, "rb") as f:
                kept = f.read()
        except OSError as e:
            kept = f"({e.strerror})".encode()
        if kept != text_or_transcript(expect["log"], ".debug", names):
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
    if "peak_kib" in expect and (play.peak_kib or 0) > expect["peak_kib"]:
        failures.append(f"the game's peak memory was {play.peak_kib} KiB, "
                        f"more than {expect['peak_kib']} KiB")
    return failures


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
