#!/usr/bin/env python3
"""Prints the transcript cases of tests/transcripts/write_cases as JSON, for the web tests.

Each case gives its steps (what the player types, then everything the game prints until it next
waits), its exit status, its start-up log and whether it needs a set-up of its own; the game's
texts that open a cleared screen come too, so that a test can tell what stays on the screen.

Every text comes from write_cases, which writes them from the game's own texts."""
import importlib.machinery
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
texts = importlib.machinery.SourceFileLoader(
    "write_cases", os.path.join(HERE, "..", "transcripts", "write_cases")).load_module()

# Each of these is printed right after the screen has been cleared: the load stub's text, both
# creation questions, every view and every story text.
races = list(texts.RACES) + [6, -1]
screen_openers = ([texts.LOAD, texts.RACE_QUESTION]
                  + [texts.class_question(r) for r in races]
                  + [texts.view(row) for row in range(len(texts.LOCATIONS))]
                  + [texts.CRIME, texts.RESOLVE, texts.DEATH, texts.ESCAPE, texts.CREDITS]
                  + [texts.sentence(texts.name_of(r)) for r in races])

json.dump({
    "picture": texts.PICTURE,
    "menu": texts.MENU,
    "race_question": texts.RACE_QUESTION,
    "log": texts.LOG,
    "screen_openers": sorted(set(screen_openers), key=len, reverse=True),
    "cases": {path: {"steps": c["steps"], "status": c["status"], "log": c["log"],
                     "setup": c["setup"] is not None}
              for path, c in texts.CASES.items()},
}, sys.stdout)
