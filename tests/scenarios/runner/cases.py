"""Reading a scenario file: its cases, each with the file's defaults under it, and their texts.

A file is TOML: a table [defaults], then one [[case]] table per case (see README.md). A case
that names an `each` is written once and stands for one case per value, or per combination;
a table [texts] names texts that the file's cases share, {name} in them.
The texts of a case take printf's escapes and name the game's texts and the case's folders in
braces; to_bytes turns them into the bytes that are typed or expected.
"""
import copy
import itertools
import os
import re
import subprocess
import sys
import tomllib

SCENARIOS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REPO = os.path.dirname(os.path.dirname(SCENARIOS))
TRANSCRIPTS = os.path.join(REPO, "tests", "transcripts")
NAME = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)?)\}")


MERGED = ("env", "expect", "limits")


def merge(base, over):
    """The defaults with a case's own values over them; its env, expect and limits go over
    the defaults' key by key."""
    out = dict(base)
    for key, value in over.items():
        out[key] = {**base[key], **value} if key in MERGED and key in base else value
    return out


def substitute(value, names):
    """Every {name} of `names` in the strings of value (keys too), the others left as they are.
    A string that is one name and nothing else takes the named value whole (a number, a
    table, a list of steps)."""
    if isinstance(value, str):
        whole = NAME.fullmatch(value)
        if whole and whole.group(1) in names:
            return copy.deepcopy(names[whole.group(1)])
        return NAME.sub(lambda m: str(names[m.group(1)]) if m.group(1) in names else m.group(0),
                        value)
    if isinstance(value, list):
        return [substitute(v, names) for v in value]
    if isinstance(value, dict):
        return {substitute(k, names): substitute(v, names) for k, v in value.items()}
    return value


def expand(case, tables):
    """One case for each combination of the values its `each` names: a list of values, or the
    name of a table of the file whose rows are tables. {var} is the value or the row's key,
    {var.field} a field of the row; and a row's fields that are a case's (env, files, expect
    ...) go into the case, over what it says itself, as a case's go over the defaults."""
    each = case.pop("each", None)
    if not each:
        return [case]
    choices = []
    for var, source in each.items():
        if isinstance(source, list):
            choices.append([({var: v}, {}) for v in source])
        else:
            choices.append([({var: key, **{f"{var}.{f}": v for f, v in row.items()}}, row)
                            for key, row in tables[source].items()])
    expanded = []
    for combination in itertools.product(*choices):
        names = {}
        one = case
        for part, row in combination:
            names.update(part)
            one = merge(one, row)
        expanded.append(substitute(one, names))
    return expanded


# The fields a case may have, what it may expect and the steps it may take: anything else is a
# slip of the pen, which would otherwise be silently ignored.
FIELDS = {"name", "prefix", "labels", "timeout", "fixtures", "needs", "home", "input", "steps",
          "env", "unset", "files", "user", "limits", "ignore", "output", "stdin", "sound",
          "wrapper", "command", "arguments", "time_limit", "output_limit",
          "output_limit_per_input_byte", "rounds", "until_music", "debs", "deb_arch", "emulator",
          "expect", "each", "relay", "together", "played_before", "window", "locks",
          "errors_shown"}
EXPECT = {"status", "stdout", "stdout_starts", "has", "count", "stderr", "stderr_starts",
          "stderr_lines", "stderr_matches", "log", "log_is", "log_in", "files", "empty",
          "unchanged", "peak_kib", "same_output", "music", "start_folder", "transcript",
          "cursor", "console_calls", "console_calls_added"}
STEPS = {"use", "wait", "within", "unless_ended", "name", "screen", "colours", "type", "every",
         "paste", "sleep", "signal", "redrawn", "stop_output", "asleep", "cursor", "title",
         "close", "hang_up", "music", "streaming", "server", "said", "running"}


def unknown(case):
    """What a case as written names that no case can have."""
    wrong = [f"field {k}" for k in case if k not in FIELDS]
    wrong += [f"expect.{k}" for k in case.get("expect", {}) if k not in EXPECT]
    for step in case.get("steps", []):
        if isinstance(step, dict):
            wrong += [f"step {k}" for k in step if k not in STEPS]
    return wrong


def flat(steps):
    """The steps, with each group of steps (a list, as a table of the file gives them) in its
    place."""
    out = []
    for step in steps:
        out += flat(step) if isinstance(step, list) else [step]
    return out


def load(path):
    """The cases of a scenario file, in order, each a dict with the defaults merged in."""
    with open(path, "rb") as f:
        data = tomllib.load(f)
    defaults = data.get("defaults", {})
    texts = data.get("texts", {})
    tables = {k: v for k, v in data.items() if k not in ("defaults", "case", "texts")}
    cases = []
    for written in data.get("case", []):
        wrong = unknown(merge(defaults, written))
        if wrong:
            sys.exit(f"{path}: case {written.get('name')}: no such {', '.join(wrong)}")
        for case in expand(merge(defaults, written), tables):
            case = substitute(case, texts)
            case["test"] = case.get("prefix", "") + case["name"]
            if "steps" in case:
                case["steps"] = flat(case["steps"])
            cases.append(case)
    names = [c["test"] for c in cases]
    doubled = {n for n in names if names.count(n) > 1}
    if doubled:
        sys.exit(f"{path}: tests named twice: {', '.join(sorted(doubled))}")
    return cases


def shared(name):
    """A table of inputs.toml, the inputs and steps that scenario files share."""
    with open(os.path.join(SCENARIOS, "inputs.toml"), "rb") as f:
        return tomllib.load(f)[name]


_texts = None


def game_texts():
    """The game's texts by name (MENU, CREDITS, CLASS_QUESTION_1 ...), from write_cases, the
    one place that holds them."""
    global _texts
    if _texts is None:
        out = subprocess.run([sys.executable, os.path.join(TRANSCRIPTS, "write_cases"), "--texts"],
                             check=True, capture_output=True).stdout
        parts = out.split(b"\0")
        _texts = {parts[i].decode(): parts[i + 1] for i in range(0, len(parts) - 1, 2)}
    return _texts


ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", "0": b"\0", "\\": b"\\", "e": b"\x1b"}


def unescape(text):
    """printf's escapes: \\n, \\r, \\t, \\0, \\e, \\\\ and \\xHH (any byte)."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            e = text[i + 1]
            if e == "x":
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            if e in ESCAPES:
                out += ESCAPES[e]
                i += 2
                continue
        out += c.encode()
        i += 1
    return bytes(out)


def to_bytes(text, names):
    """A text of a case as bytes: its escapes read, each {NAME} a game text or a name of the
    play (`names`: work, play, repo)."""
    out = bytearray()
    pos = 0
    for m in NAME.finditer(text):
        out += unescape(text[pos:m.start()])
        name = m.group(1)
        if name in names:
            out += names[name].encode()
        elif name in game_texts():
            out += game_texts()[name]
        else:
            raise KeyError(f"no text named {{{name}}}")
        pos = m.end()
    out += unescape(text[pos:])
    return bytes(out)


def transcript(path, extension):
    """A file of a transcript case: path is the case (story/dead_end), extension .in, .out ..."""
    with open(os.path.join(TRANSCRIPTS, path + extension), "rb") as f:
        return f.read()
