#!/usr/bin/env python3
"""End-to-end runs of the desktop game's journal under Xvfb and openbox.

usage: records_e2e.py SCENARIO QUILLMARSH HEADLESS_SCREEN

resume_after_kill: a game killed with SIGKILL mid-turn comes back with
--resume on exactly the screen it showed, and plays on from there: the
screens are the headless game's (seeded as the journal says), standard
output goes on without repeating, and its record ends in finished/.
nothing_to_resume: --resume with no journal says so and starts at the title."""

import argparse
import glob
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Game, png_pixels, wait_for, workdir  # noqa: E402
import e2e  # noqa: E402


class Run(e2e.Run):
    seconds = "0"

    def headless(self, name, keys):
        path = os.path.join(self.tmp, f"headless-{name}.png")
        subprocess.run([self.args.headless, path, keys, self.seconds], check=True)
        return png_pixels(path)


def journals(tmp, which):
    return sorted(glob.glob(os.path.join(tmp, "quillmarsh", which, "*.record")))


def seed_of(path):
    with open(path) as f:
        found = re.search(r"^seed (\d+)$", f.read(), re.M)
    return found.group(1) if found else None


def scenario_resume_after_kill(run, desktop, tmp):
    game = Game(run.args.quillmarsh, desktop, tmp)
    try:
        run.expect_screen(desktop, "title", "")
        game.focus()
        desktop.key("2")
        run.expect_screen(desktop, "instructions", "2")
        desktop.key("space")
        run.expect_screen(desktop, "roll-prompt", "2 ")
        desktop.key("r")
        # The journal names the seed the dice took.
        found = wait_for("a journal with its seed",
                         lambda: [p for p in journals(tmp, "unfinished") if seed_of(p)], 10)
        run.seconds = seed_of(found[0])
        run.expect_screen(desktop, "roll-report", "2 r", stays=0.3)
        before = desktop.screenshot()
    finally:
        game.kill()
    e2e.expect(journals(tmp, "unfinished") == found, f"journals: {journals(tmp, 'unfinished')}")

    resumed = Game(run.args.quillmarsh, desktop, tmp, "--resume")
    try:
        run.expect_screen(desktop, "resumed-roll-report", "2 r")
        e2e.expect(desktop.screenshot() == before, "the resumed screen differs from the one killed")
        resumed.focus()
        desktop.key("m")
        run.expect_screen(desktop, "resumed-next-prompt", "2 rm")
        desktop.key("q")
        status = resumed.finish()
    finally:
        resumed.close()
    e2e.expect(status == 0, f"exit status {status}")
    # Standard output goes on from the resume point: the one message after
    # the move (a prompt or a short-cut, as the dice fell), then the farewell.
    want = rb"(Player [12] [^\r]*) +\r" + re.escape(e2e.FAREWELL)
    e2e.expect(re.fullmatch(want, resumed.out), f"standard output: {resumed.out!r}")
    e2e.expect(journals(tmp, "unfinished") == [], f"left unfinished: {journals(tmp, 'unfinished')}")
    finished = journals(tmp, "finished")
    e2e.expect(len(finished) == 1 and os.path.basename(finished[0]) == os.path.basename(found[0]),
               f"finished: {finished}")


def scenario_nothing_to_resume(run, desktop, tmp):
    game = Game(run.args.quillmarsh, desktop, tmp, "--resume")
    try:
        run.expect_screen(desktop, "title", "")
        game.focus()
        desktop.key("alt+F4")
        status = game.finish()
    finally:
        game.close()
    e2e.expect(status == 0, f"exit status {status}")
    e2e.expect(b"no unfinished game to resume" in game.err, f"standard error: {game.err!r}")


SCENARIOS = {
    "resume_after_kill": scenario_resume_after_kill,
    "nothing_to_resume": scenario_nothing_to_resume,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=SCENARIOS)
    parser.add_argument("quillmarsh")
    parser.add_argument("headless")
    parser.add_argument("--keep")
    args = parser.parse_args()
    with workdir() as tmp, Desktop(tmp, "640x480x24") as desktop:
        SCENARIOS[args.scenario](Run(args, tmp), desktop, tmp)
    print(f"{args.scenario}: passed")


if __name__ == "__main__":
    main()
