"""What a case types: pieces of input made into bytes, a chunk at a time.

A piece is a text, or one of these tables:
  { use = NAME }                   an input of inputs.toml, by name
  { repeat = TEXT, times = N }     TEXT N times; times = "endless" never stops
  { random = N, seed = S }         N random bytes from a fixed seed
  { words = N, seed = S }          N lines, each a command word, a menu number, a blank line or
                                   a word that is no command, chosen from a fixed seed
  { transcript = CASE }            the .in of a transcript case; with `first = N` its first N
                                   bytes, with `after = N` all after them
The generated pieces come a chunk at a time, so that a line of gigabytes is never stored.
"""
import itertools
import random

from . import cases

CHUNK = 1 << 16
WORDS = ["North", "East", "South", "West", "Wild Harbor", "Quit", "0", "1", "2", "3", "4", "5",
         "-1", "", "", "x", "north", "North ", " 1", "+", "99999999999"]


def pieces(input):
    return input if isinstance(input, list) else [input]


def chunks(input, names):
    """The bytes of an input (a piece or a list of pieces), in chunks."""
    for piece in pieces(input):
        if isinstance(piece, str):
            yield cases.to_bytes(piece, names)
        elif "use" in piece:
            yield from chunks(cases.shared("inputs")[piece["use"]], names)
        elif "text" in piece:
            yield cases.to_bytes(piece["text"], names)
        elif "repeat" in piece:
            one = cases.to_bytes(piece["repeat"], names)
            times = piece["times"]
            block = one * max(1, CHUNK // len(one))
            if times == "endless":
                yield from itertools.repeat(block)
            whole, rest = divmod(times * len(one), len(block))
            yield from itertools.repeat(block, whole)
            yield block[:rest]
        elif "random" in piece:
            # random() is the one draw that Python keeps the same from version to version.
            draw = random.Random(piece["seed"]).random
            yield bytes(int(draw() * 256) for _ in range(piece["random"]))
        elif "words" in piece:
            draw = random.Random(piece["seed"]).random
            lines = (WORDS[int(draw() * len(WORDS))] for _ in range(piece["words"]))
            yield ("\n".join(lines) + "\n").encode()
        elif "transcript" in piece:
            typed = cases.transcript(piece["transcript"], ".in")
            yield typed[piece.get("after", 0):piece.get("first", len(typed))]
        else:
            raise ValueError(f"no such piece of input: {piece}")


def whole(input, names):
    return b"".join(chunks(input, names))
