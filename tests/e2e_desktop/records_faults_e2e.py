#!/usr/bin/env python3
"""The desktop game's journal among hostile files, under Xvfb and openbox.

usage: records_faults_e2e.py SCENARIO QUILLMARSH HEADLESS_SCREEN

unfinished_faults: beside a good journal, a newer entry of unfinished/ that
is no game to resume: a symbolic link (to a journal, to /dev/zero), a FIFO,
a directory, a file of 2 MB, a journal of mode 000, a damaged one, one
whose lock is a directory, one this build plays differently, one of a game
that had ended, one a finish left behind. Each --resume names the file and
its fault, and resumes the good game on exactly the screen it was killed
on. In a folder that cannot be written, no lock can be made: it says so.
replay_files: --replay of what is no record (/dev/zero, a link to it, a
FIFO, a directory, a file of 2 MB or of 1 GB, a file of mode 000, none at
all) ends at once with status 1, naming the file and the fault.
part_links: the journal's part files, in unfinished/ and in finished/, put
there as symbolic links to another file: the game's journal is written and
finished as regular files, and the file linked to is never written.
state_home: with neither HOME nor XDG_STATE_HOME, no journal is kept in the
current folder and --resume says why; a relative XDG_STATE_HOME is ignored
for the one under HOME."""

import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, wait_for, workdir  # noqa: E402
import e2e  # noqa: E402
from records_e2e import (SEEDED, Run, Started, journal_with, journals, read,  # noqa: E402
                         to_first_roll, write)

OLDER = "20200101T000000Z-1.record"  # the good journal
NEWER = "20991231T235959Z-2.record"  # the entry tried first


class Good:
    """A good journal and the screen its game was killed on, and the
    finished record of another game (q at its first roll)."""

    def __init__(self, run, desktop, tmp):
        state = os.path.join(tmp, "good")
        with Started(run.args.quillmarsh, desktop, tmp, state=state) as game:
            to_first_roll(run, desktop, game, state)
            desktop.key("r")
            self.journal = read(journal_with(state, rb"^wait roll 1 114$"))
            run.expect_screen(desktop, "roll-report", "2 r")
            self.screen = desktop.screenshot()
            desktop.key("q")
            game.finish()
        [finished] = journals(state, "finished")
        self.finished = read(finished)


def folder(state, which):
    return os.path.join(state, "quillmarsh", which)


def changed_digest(record):
    digest = re.search(rb"^screen ([0-9a-f]+)$", record, re.M).group(1)
    return record.replace(digest, bytes(reversed(digest)))


def resumed(run, desktop, tmp, state, screen, drop_caps=False):
    """--resume in state until it shows screen, then Alt+F4: what it told
    on standard error."""
    with Started(run.args.quillmarsh, desktop, tmp, "--resume", state=state,
                 drop_caps=drop_caps) as game:
        wait_for("the resumed screen", lambda: desktop.screenshot() == screen, 20)
        game.focus()
        desktop.key("alt+F4")
        status = game.finish()
    e2e.expect(status == 0, f"exit status {status}")
    return game.err.decode(errors="replace")


def scenario_unfinished_faults(run, desktop, tmp):
    good = Good(run, desktop, tmp)
    title = run.headless("title", "")
    elsewhere = os.path.join(tmp, "elsewhere.record")
    write(elsewhere, good.journal)

    def unwritable(path):
        write(path, good.journal)
        os.chmod(os.path.dirname(path), 0o555)

    cases = [
        # (what, makes the newer entry, words told, what is resumed, as an ordinary user)
        ("a link to a journal", lambda p: os.symlink(elsewhere, p), ["is a symbolic link"]),
        ("a link to /dev/zero", lambda p: os.symlink("/dev/zero", p), ["is a symbolic link"]),
        ("a FIFO", os.mkfifo, ["is a FIFO"]),
        ("a directory", os.mkdir, ["is a directory"]),
        ("a file of 2 MB", lambda p: write(p, b"quillmarsh record 1\n" + b"x" * 2000000),
         ["larger than any record"]),
        ("a journal of mode 000", lambda p: (write(p, good.journal), os.chmod(p, 0)),
         ["cannot be read: Permission denied"], good.screen, True),
        ("a damaged journal", lambda p: write(p, good.journal.replace(b"players 2", b"players 7")),
         ["This record is damaged"]),
        ("a journal whose lock is a directory",
         lambda p: (write(p, good.journal), os.mkdir(p + ".lock")),
         ["cannot make the lock", "Is a directory"]),
        ("a journal this build plays differently",
         lambda p: write(p, changed_digest(good.journal)),
         ["the screen differs", NEWER + ".refused"]),
        ("the journal of a game that had ended", lambda p: write(p, good.finished),
         ["This game had already ended"]),
        ("a journal a finish left behind",
         lambda p: (write(p, good.journal),
                    write(os.path.join(os.path.dirname(p), "..", "finished", NEWER), good.finished)),
         ["this game had ended (its record is in finished/)"]),
        ("a folder that cannot be written", unwritable,
         ["cannot make the lock", "Permission denied", "there is no unfinished game to resume"],
         title, True),
    ]
    failed = []
    for number, (what, make, words, *rest) in enumerate(cases):
        screen, drop_caps = rest if rest else (good.screen, False)
        state = os.path.join(tmp, f"case{number}")
        newer = os.path.join(folder(state, "unfinished"), NEWER)
        write(os.path.join(folder(state, "unfinished"), OLDER), good.journal)
        make(newer)
        try:
            err = resumed(run, desktop, tmp, state, screen, drop_caps)
            for word in [newer, *words]:
                e2e.expect(word in err, f"{word!r} not told: {err!r}")
        except AssertionError as fault:
            failed.append(f"{what}: {fault}")
        os.chmod(folder(state, "unfinished"), 0o755)
    # Set aside, the record this build plays differently is passed over for good.
    if os.path.lexists(os.path.join(folder(os.path.join(tmp, "case8"), "unfinished"), NEWER)):
        failed.append("the record refused as it played is still there to resume")
    # The game that had ended is among the finished ones.
    if not os.path.exists(os.path.join(folder(os.path.join(tmp, "case9"), "finished"), NEWER)):
        failed.append("the game that had ended is not in finished/")
    e2e.expect(not failed, "\n".join(failed))


def scenario_replay_files(run, desktop, tmp):
    fifo = os.path.join(tmp, "fifo.record")
    os.mkfifo(fifo)
    link = os.path.join(tmp, "zero.record")
    os.symlink("/dev/zero", link)
    big = os.path.join(tmp, "big.record")
    write(big, b"quillmarsh record 1\n" + b"x" * 2000000)
    huge = os.path.join(tmp, "huge.record")
    with open(huge, "wb") as f:
        f.truncate(1 << 30)
    locked = os.path.join(tmp, "mode000.record")
    write(locked, b"quillmarsh record 1\n")
    os.chmod(locked, 0)
    cases = [
        ("/dev/zero", "/dev/zero", "is a device", False),
        ("a link to /dev/zero", link, "is a symbolic link", False),
        ("a FIFO", fifo, "is a FIFO", False),
        ("a directory", tmp, "is a directory", False),
        ("a file of 2 MB", big, "larger than any record", False),
        ("a file of 1 GB", huge, "larger than any record", False),
        ("a file of mode 000", locked, "cannot be read: Permission denied", True),
        ("no file", os.path.join(tmp, "none.record"), "cannot be read: No such file", False),
    ]
    failed = []
    for what, path, fault, drop_caps in cases:
        try:
            with Started(run.args.quillmarsh, desktop, tmp, "--replay", path, state=tmp,
                         drop_caps=drop_caps) as game:
                status = game.finish(timeout=10)
            err = game.err.decode(errors="replace")
            e2e.expect(status == 1 and f"quillmarsh: {path} " in err and fault in err,
                       f"status {status}, standard error {err!r}")
            e2e.expect(game.out == b"", f"standard output {game.out!r}")
        except AssertionError as wrong:
            failed.append(f"{what}: {wrong}")
    e2e.expect(not failed, "\n".join(failed))


def scenario_part_links(run, desktop, tmp):
    good = Good(run, desktop, tmp)
    state = os.path.join(tmp, "state")
    journal = os.path.join(folder(state, "unfinished"), OLDER)
    kept = os.path.join(folder(state, "finished"), OLDER)
    write(journal, good.journal)
    victims = [os.path.join(tmp, f"victim{n}") for n in (1, 2)]
    os.makedirs(os.path.dirname(kept))
    for victim, part in zip(victims, (journal + ".part", kept + ".part")):
        write(victim, b"not a record\n")
        os.symlink(victim, part)
    with Started(run.args.quillmarsh, desktop, tmp, "--resume", state=state) as game:
        wait_for("the resumed screen", lambda: desktop.screenshot() == good.screen, 20)
        game.focus()
        desktop.key("m")
        journal_with(state, rb"^wait move 1 109$")
        run.expect_screen(desktop, "next-prompt", "2 rm")
        desktop.key("q")
        status = game.finish()
    e2e.expect(status == 0, f"exit status {status}: {game.err!r}")
    for victim in victims:
        e2e.expect(read(victim) == b"not a record\n", f"{victim} was written")
    e2e.expect(not os.path.lexists(journal), "the finished game's journal stays")
    e2e.expect(os.path.isfile(kept) and not os.path.islink(kept)
               and re.search(rb"^wait move 1 109$", read(kept), re.M),
               f"finished/ holds {os.listdir(folder(state, 'finished'))}")
    e2e.expect(not os.path.lexists(kept + ".part"), "a part file stays")


def scenario_state_home(run, desktop, tmp):
    cwd = os.path.join(tmp, "current")
    os.mkdir(cwd)
    unset = ("HOME", "XDG_STATE_HOME")
    with Started(run.args.quillmarsh, desktop, tmp, cwd=cwd, unset=unset) as game:
        to_first_roll(run, desktop, game)
        desktop.key("alt+F4")
        e2e.expect(game.finish() == 0, f"exit status {game.proc.returncode}")
    e2e.expect(b"there is no folder for journals" in game.err, f"standard error: {game.err!r}")
    with Started(run.args.quillmarsh, desktop, tmp, "--resume", cwd=cwd, unset=unset) as game:
        run.expect_screen(desktop, "title", "")
        game.focus()
        desktop.key("alt+F4")
        game.finish()
    e2e.expect(b"cannot resume: there is no folder for journals" in game.err,
               f"standard error: {game.err!r}")
    e2e.expect(os.listdir(cwd) == [], f"written in the current folder: {os.listdir(cwd)}")

    home = os.path.join(tmp, "home")
    os.mkdir(home)
    with Started(run.args.quillmarsh, desktop, tmp, cwd=cwd, HOME=home,
                 XDG_STATE_HOME="state") as game:
        run.expect_screen(desktop, "title", "")
        game.focus()
        desktop.key("2", "space")
        under_home = os.path.join(home, ".local", "state")
        journal_with(under_home, SEEDED)
        desktop.key("alt+F4")
        game.finish()
    e2e.expect(os.listdir(cwd) == [], f"written in the current folder: {os.listdir(cwd)}")
    shutil.rmtree(home)


SCENARIOS = {
    "unfinished_faults": scenario_unfinished_faults,
    "replay_files": scenario_replay_files,
    "part_links": scenario_part_links,
    "state_home": scenario_state_home,
}


def main():
    args = e2e.scenario_arguments(SCENARIOS)
    with workdir() as tmp, Desktop(tmp, "640x480x24") as desktop:
        try:
            SCENARIOS[args.scenario](Run(args, tmp), desktop, tmp)
        finally:
            for root, dirs, _ in os.walk(tmp):  # a folder left read-only is still removed
                for name in dirs:
                    os.chmod(os.path.join(root, name), 0o755)
    print(f"{args.scenario}: passed")


if __name__ == "__main__":
    main()
