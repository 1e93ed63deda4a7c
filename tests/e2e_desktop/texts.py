"""The game's texts as the build defines them (game/key_waits.h), read from
its game_texts tool, so that no script keeps a copy of its own. CTest names
the tool in QUILL_GAME_TEXTS."""

import json
import os
import re
import subprocess


def _load():
    tool = os.environ.get("QUILL_GAME_TEXTS")
    if not tool:
        raise RuntimeError("QUILL_GAME_TEXTS is not set: CTest sets it to build/tools/game_texts")
    return json.loads(subprocess.run([tool], check=True, capture_output=True, text=True).stdout)


TEXTS = _load()
FAREWELL = TEXTS["farewell"].encode()


def pattern(name, number=rb"[1-6]"):
    """A regular expression (bytes) for one status-line message, its number
    matched by number, with its padding and carriage return."""
    return message_pattern(TEXTS[name], number)


def message_pattern(m, number=rb"[1-6]"):
    """The same for a message given as game_texts prints it (one of the
    lists "shortcuts" and "cards")."""
    text = re.escape(m["before"].encode())
    if m["after"] is not None:
        text += number + re.escape(m["after"].encode())
    return text + rb" {%d}\r" % m["spaces"]
