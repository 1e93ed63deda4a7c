#!/usr/bin/env python3
"""Holds every reader of the key waits' table (game/key_waits.h) to it: the
server's names and Quit (server/kinds.cpp), the SDL backend's controller
buttons (platform/backends/sdl/gamepad_keys.cpp), and the page's controls
and controller buttons (web/prompts.mjs and web/gamepad.mjs with the
kinds.mjs the build wrote), kind by kind, against the facts tools/game_texts
prints.

usage: key_wait_table.py check GAME_TEXTS KIND_CONSUMERS PAGE_KINDS SOURCE
       key_wait_table.py new_kind SOURCE

new_kind adds a kind to a scratch copy of SOURCE, builds it, and expects
the new kind, with the facts it was given, in every reader; a reader that
must be told of a new kind by hand fails the scratch build instead."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

BUTTONS = ("A", "B", "X", "Y", "Back", "Start")
Q = ord("q")

# The kind the scratch copy adds: its facts differ from every kind's before
# it (q is an ordinary key there, A types a space and Y a 'b', and the large
# button has a label of its own), so a reader that guesses is caught.
NEW_KIND = {"name": "bonus", "quit": False, "answer": "any_key", "label": "Take the bonus",
            "pad": {"A": 32, "Y": ord("b")}}
NEW_ROW = ('    {KeyWait::bonus, "bonus", false, Answer::any_key, "Take the bonus", '
           "{{{\"A\", ' '}, {\"Y\", 'b'}}}, {}, nullptr},\n")
EDITS = (  # (what key_waits.h says, what the scratch copy says instead)
    ("    win\n};", "    win,\n    bonus\n};"),
    ("constexpr KeyWait kLastKeyWait = KeyWait::win;", "constexpr KeyWait kLastKeyWait = KeyWait::bonus;"),
)
WIN_ROW = re.compile(r"^    \{KeyWait::win, .*\n", re.M)
TARGETS = ("game_texts", "page_kinds", "kind_consumers", "quillmarsh", "quillmarsh-server",
           "golden", "test_game", "test_e2e_desktop")


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def want_sdl(kind, quit_button):
    return {b: kind["pad"].get(b, Q if kind["quit"] and b == quit_button else -1) for b in BUTTONS}


def want_page(kind, quit_button):
    players = kind["answer"] == "players"
    controls = {"playerCount": players, "anyKey": not players,
                "anyKeyLabel": kind["label"] or "Continue", "playAgain": False, "quit": kind["quit"]}
    pad = {b: [kind["pad"][b]] if b in kind["pad"] else
           "quit" if kind["quit"] and b == quit_button else None for b in BUTTONS}
    return {"controls": controls, "pad": pad}


def faults(texts, consumers, page):
    """Where a reader differs from the table, one line each."""
    kinds, quit_button = texts["kinds"], texts["quit_button"]
    found = []
    if len(consumers) != len(kinds):
        found.append(f"the server and SDL know {len(consumers)} kinds, the table {len(kinds)}")
    if list(page) != [k["name"] for k in kinds]:
        found.append(f"the page knows the kinds {list(page)}, the table {[k['name'] for k in kinds]}")
    for kind, seen in zip(kinds, consumers):
        name = kind["name"]
        if seen["server"] != {"name": name, "quit": kind["quit"]}:
            found.append(f"{name}: the server says {seen['server']}")
        if seen["sdl"] != want_sdl(kind, quit_button):
            found.append(f"{name}: SDL's buttons give {seen['sdl']}, the table {want_sdl(kind, quit_button)}")
        if name in page and page[name] != want_page(kind, quit_button):
            found.append(f"{name}: the page shows {page[name]}, the table {want_page(kind, quit_button)}")
    return found


def views(game_texts, kind_consumers, page_kinds, source):
    texts = json.loads(run(game_texts))
    consumers = json.loads(run(kind_consumers))
    page = json.loads(run("node", str(Path(__file__).with_name("page_kinds_view.mjs")),
                          str(Path(source, "web")), page_kinds))
    return texts, consumers, page


def check(game_texts, kind_consumers, page_kinds, source):
    texts, consumers, page = views(game_texts, kind_consumers, page_kinds, source)
    found = faults(texts, consumers, page)
    for line in found:
        print(line)
    if not found:
        print(f"the server, SDL and the page follow the table's {len(texts['kinds'])} kinds")
    return 1 if found else 0


def copy_tree(source, to):
    """The files of the source tree as they stand, changes not yet committed
    included; no build folders."""
    try:
        names = run("git", "-C", source, "ls-files", "-z", "--cached", "--others",
                    "--exclude-standard").split("\0")
    except (subprocess.CalledProcessError, FileNotFoundError):
        names = [str(p.relative_to(source)) for p in Path(source).rglob("*")
                 if p.is_file() and not re.match(r"(build|node_modules|\.git)", p.relative_to(source).parts[0])]
    for name in filter(None, names):
        src = Path(source, name)
        if src.is_file() and not src.is_symlink():
            Path(to, name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(src, Path(to, name))


def add_kind(tree):
    path = Path(tree, "game/key_waits.h")
    text = path.read_text()
    for before, after in EDITS:
        if before not in text:
            raise SystemExit(f"game/key_waits.h no longer has {before!r}: say in this test how a kind is added")
        text = text.replace(before, after)
    row = WIN_ROW.search(text)
    if not row:
        raise SystemExit("game/key_waits.h has no row for the win: say in this test how a kind is added")
    path.write_text(text[:row.end()] + NEW_ROW + text[row.end():])


def new_kind(source):
    with tempfile.TemporaryDirectory(prefix="quill-new-kind-") as scratch:
        tree, build = Path(scratch, "tree"), Path(scratch, "build")
        copy_tree(source, tree)
        add_kind(tree)
        try:
            run("cmake", "-S", str(tree), "-B", str(build), "-DCMAKE_BUILD_TYPE=Debug",
                "-DQUILL_WERROR=ON", "-DQUILL_TESTS=ON", "-DQUILL_BENCH=OFF")
            run("cmake", "--build", str(build), "-j4", "--target", *TARGETS)
        except subprocess.CalledProcessError as e:
            print(f"the tree with a new kind does not build: {' '.join(e.cmd[:4])}\n{e.stdout[-6000:]}{e.stderr[-3000:]}")
            return 1
        texts, consumers, page = views(str(build / "tools/game_texts"), str(build / "tests/e2e_desktop/kind_consumers"),
                                       str(build / "page/kinds.mjs"), str(tree))
        found = faults(texts, consumers, page)
        names = [k["name"] for k in texts["kinds"]]
        if NEW_KIND not in texts["kinds"]:
            found.append(f"game_texts does not give the new kind as it was defined: {texts['kinds'][-1]}")
        if consumers[-1]["server"]["name"] != NEW_KIND["name"]:
            found.append(f"the server does not know the new kind: {consumers[-1]['server']}")
        if NEW_KIND["name"] not in page:
            found.append(f"the page does not know the new kind: {list(page)}")
        for line in found:
            print(line)
        if not found:
            print(f"with a kind added ({names}), the tools, the server, SDL and the page each give its facts:")
            print(f"  server {consumers[-1]['server']}, SDL {consumers[-1]['sdl']}")
            print(f"  page {page[NEW_KIND['name']]}")
        return 1 if found else 0


def main(argv):
    if len(argv) == 6 and argv[1] == "check":
        return check(*argv[2:])
    if len(argv) == 3 and argv[1] == "new_kind":
        return new_kind(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
