#!/usr/bin/env python3
"""A game controller on the desktop: the game with SDL's virtual joystick
(quillmarsh_virtual_pad), plugged in after the game has started, its
buttons pressed through the program's standard input, under Xvfb and
openbox; the screen compared with the headless picture at each step.

usage: gamepad_e2e.py SCENARIO VIRTUAL_PAD HEADLESS_SCREEN"""

import argparse
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Game, wait_for, waiting_without_timeout, workdir  # noqa: E402
from e2e import Run, expect  # noqa: E402
import texts  # noqa: E402


class PadGame(Game):
    """The game with a virtual controller, driven through its standard input."""

    def __init__(self, binary, desktop, tmp):
        self.desktop = desktop
        self.audio = os.path.join(tmp, "speaker.raw")
        self.proc = subprocess.Popen(
            [binary], cwd=tmp, env=desktop.env(QUILL_AUDIO_DRIVER="null"),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = self.err = None

    def pad(self, *commands):
        for command in commands:
            self.proc.stdin.write(command.encode() + b"\n")
        self.proc.stdin.flush()


def hold(run, desktop, game, button, name, keys):
    """Holds a button down until the screen is the headless picture after
    keys, then lets it go: a press the game is too busy to see is held."""
    game.pad(f"press {button}")
    run.expect_screen(desktop, name, keys)
    game.pad(f"release {button}")


def opening(run, desktop, game, players_button, keys):
    """The controller plugged in at the title, the players by a face button,
    the instructions answered by A."""
    run.expect_screen(desktop, "title", "")
    game.focus()  # SDL hands controller events to the window that has the focus
    game.pad("attach")
    hold(run, desktop, game, players_button, "instructions", keys)
    hold(run, desktop, game, "a", "roll-prompt", keys + " ")


def scenario_whole_game(run, desktop, game):
    """Three players by B, the instructions by A; then the controller is
    unplugged and plugged in again, and A alone plays the game to its win
    and the farewell."""
    opening(run, desktop, game, "b", "3")
    game.pad("detach", "attach")
    deadline = time.monotonic() + 150
    while game.proc.poll() is None and time.monotonic() < deadline:
        try:
            game.pad("tap a")
        except BrokenPipeError:
            break
        time.sleep(0.08)
    status = game.finish()
    expect(status == 0, f"exit status {status}; standard output ends {game.out[-60:]!r}; "
                        f"standard error {game.err.decode(errors='replace')!r}")
    out = game.out
    expect(re.search(texts.pattern("roll_prompt", rb"3"), out), "no turn of player 3")
    expect(not re.search(texts.pattern("roll_prompt", rb"4"), out), "a turn of player 4")
    expect(re.search(texts.pattern("win", rb"[123]") + re.escape(texts.FAREWELL) + rb"$", out),
           f"standard output ends: {out[-120:]!r}")
    turns = len(re.findall(texts.pattern("roll_prompt", rb"[1-3]"), out))
    print(f"a whole game of {turns} turns by the controller's A button")


def scenario_back_quits(run, desktop, game):
    """Back is Quit only where q ends the game: nothing at the title or the
    instructions, the end at the first roll prompt."""
    run.expect_screen(desktop, "title", "")
    game.focus()
    game.pad("attach", "tap back")
    run.expect_screen(desktop, "title", "", stays=0.5)
    hold(run, desktop, game, "a", "instructions", "2")
    game.pad("tap back")
    run.expect_screen(desktop, "instructions", "2", stays=0.5)
    hold(run, desktop, game, "a", "roll-prompt", "2 ")
    game.pad("tap back")
    status = game.finish()
    expect(status == 0, f"exit status {status}")
    want = re.escape(texts.TEXTS["roll_prompt"]["before"].encode()) + rb"1" + rb"[^\r]*\r"
    expect(re.fullmatch(want + re.escape(texts.FAREWELL), game.out),
           f"standard output: {game.out!r}")


def blocked(game, when):
    """Waits until the game's key wait blocks in the OS with no time limit:
    nothing wakes it to look for controllers."""
    wait_for(f"the key wait blocked with no time limit {when}",
             lambda: waiting_without_timeout(game.proc.pid), 10, step=0.1)


def scenario_blocks_between_pads(run, desktop, game):
    """While no controller is plugged in a key wait blocks with no time
    limit, before the first one and after one has come and gone, and a
    controller plugged in meanwhile still wakes it and plays."""
    run.expect_screen(desktop, "title", "")
    game.focus()
    blocked(game, "at the title")
    game.pad("attach")  # ends once the game has opened it
    hold(run, desktop, game, "a", "instructions", "2")
    game.pad("detach")
    blocked(game, "after the controller went")
    game.pad("attach")
    hold(run, desktop, game, "a", "roll-prompt", "2 ")
    game.pad("detach")
    blocked(game, "at the roll prompt, the controller gone again")
    game.pad("attach", "tap back")
    status = game.finish()
    expect(status == 0, f"exit status {status}")
    expect(game.out.endswith(texts.FAREWELL), f"standard output: {game.out[-120:]!r}")


SCENARIOS = {"whole_game": scenario_whole_game, "back_quits": scenario_back_quits,
             "blocks_between_pads": scenario_blocks_between_pads}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=SCENARIOS)
    parser.add_argument("virtual_pad")
    parser.add_argument("headless")
    args = parser.parse_args()
    with workdir() as tmp, Desktop(tmp) as desktop:
        with PadGame(args.virtual_pad, desktop, tmp) as game:
            SCENARIOS[args.scenario](Run(argparse.Namespace(headless=args.headless,
                                                            scenario=args.scenario, keep=None),
                                         tmp), desktop, game)
    print(f"{args.scenario}: passed")


if __name__ == "__main__":
    main()
