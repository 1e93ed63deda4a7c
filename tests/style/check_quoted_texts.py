#!/usr/bin/env python3
"""Fails when the man page quotes a game text that the game no longer
writes: every `.IR "..."` quotation in dist/quillmarsh.6 must be one of the
texts of game/key_waits.h (as the build's game_texts tool prints them), so a
reworded text cannot leave a stale copy there.

usage: check_quoted_texts.py GAME_TEXTS ROOT"""
import json
import re
import subprocess
import sys
from pathlib import Path


def game_texts(tool):
    texts = json.loads(subprocess.run([tool], check=True, capture_output=True, text=True).stdout)
    known = {texts["farewell"], texts["title_question"], texts["play_prompt"]}
    messages = [texts[k] for k in ("roll_prompt", "roll_report", "card_prompt", "win")]
    for m in messages + texts["shortcuts"] + texts["cards"]:
        known.add(m["before"] if m["after"] is None else m["before"] + "N" + m["after"])
    return known


def main(tool, root):
    known = game_texts(tool)
    page = Path(root, "dist/quillmarsh.6").read_text()
    quoted = re.findall(r'^\.IR "([^"]+)"', page, re.M)
    stale = [q for q in quoted if q not in known]
    for q in stale:
        print(f'dist/quillmarsh.6 quotes "{q}", which the game no longer writes '
              f'(its texts are in game/key_waits.h)')
    if not quoted:
        print("dist/quillmarsh.6 quotes none of the game's texts: is the farewell still named?")
        return 1
    if not stale:
        print(f"the man page's {len(quoted)} quoted text(s) are the game's")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
