#!/usr/bin/env python3
"""End-to-end runs of the desktop game under Xvfb and openbox.

usage: e2e.py SCENARIO QUILLMARSH HEADLESS_SCREEN [--keep DIR]

Screenshots are compared pixel for pixel with the headless backend's
picture of the same moment (made by HEADLESS_SCREEN). A screenshot that
does not match is written as PNG to the current directory; with --keep
every screenshot taken at a checkpoint is written to DIR."""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Game, find, png_pixels, wait_for, workdir  # noqa: E402
import scaling  # noqa: E402
import speaker_audio  # noqa: E402
import texts  # noqa: E402

FAREWELL = texts.FAREWELL
BGI_ERROR = b"\nBGI Error: Graphics not initialized (use 'initgraph')\n\n"
# The turn chime: 1000, 2000 and 4000 Hz as timer divisors, 80 ms each.
TURN_CHIME = [(1193, 80), (596, 80), (298, 80)]


class Run:
    def __init__(self, args, tmp):
        self.args = args
        self.tmp = tmp

    def headless(self, name, keys):
        """The headless picture at the first key wait after keys."""
        path = os.path.join(self.tmp, f"headless-{name}.png")
        subprocess.run([self.args.headless, path, keys], check=True)
        return png_pixels(path)

    def save(self, shot, path):
        width, height, pixels = shot
        ppm = b"P6\n%d %d\n255\n" % (width, height) + pixels
        with open(path, "wb") as f:
            f.write(subprocess.run(["pnmtopng"], input=ppm, check=True,
                                   capture_output=True).stdout)

    def expect_screen(self, desktop, name, keys, timeout=20, stays=0.0, look=None, scale=1):
        """Waits until the screen is, pixel for pixel, the headless picture
        after keys; with stays, it must still be so that many seconds later
        (no stray key has answered the wait). look(want) gives the part of
        the screen to compare, scale enlarges the headless picture to match."""
        want = upscale(self.headless(name, keys), scale)
        look = look or (lambda _: desktop.screenshot())
        last = [None]

        def matches():
            last[0] = look(want)
            return last[0] == want

        try:
            wait_for(f"the {name} picture", matches, timeout, step=0.1)
        except AssertionError:
            path = os.path.abspath(f"e2e-{self.args.scenario}-{name}.png")
            if last[0] is None or last[0][:2] != want[:2]:
                self.save(desktop.screenshot(), path)
                raise AssertionError(f"the headless {name} picture was never on the screen, "
                                     f"see {path}")
            self.save(last[0], path)
            differ = sum(1 for i in range(0, len(want[2]), 3)
                         if want[2][i:i + 3] != last[0][2][i:i + 3])
            raise AssertionError(f"the screen never matched the headless {name} picture; "
                                 f"{differ} pixels differ at the end, see {path}")
        if stays:
            time.sleep(stays)
            expect(look(want) == want, f"the {name} picture did not stay")
        if self.args.keep:
            self.save(last[0], os.path.join(self.args.keep, f"{self.args.scenario}-{name}.png"))


    def full_screen_round_trip(self, desktop, game, in_window=lambda on_screen: None):
        """Full-screen, the title and then the instructions (3 players) fill
        the screen, sharply scaled; Alt+Enter gives a 1280 x 960 window (the
        largest whole multiple that fits) with the picture at twice its size,
        where in_window(look) may go on; Alt+Enter again is full screen, the
        instructions' wait still on; SIGTERM ends the game as q does."""
        fills = lambda want: scaling.on_screen(desktop.screenshot(), want)  # noqa: E731
        self.expect_screen(desktop, "title", "", look=fills)
        game.focus()
        desktop.key("3")
        self.expect_screen(desktop, "instructions", "3", look=fills)
        desktop.key("alt+Return")
        wait_for("a 1280 x 960 window", lambda: any(
            desktop.size(w) == (1280, 960) for w in desktop.windows("^Quillmarsh Race$")), 10)
        on_screen = lambda want: find(desktop.screenshot(), want)  # noqa: E731
        self.expect_screen(desktop, "instructions", "3", scale=2, look=on_screen)
        in_window(on_screen)
        desktop.key("alt+Return")
        self.expect_screen(desktop, "instructions", "3", look=fills, stays=0.5)
        game.signal(signal.SIGTERM)
        status = game.finish()
        expect(status == 0, f"exit status {status}")
        expect(game.out == FAREWELL, f"standard output: {game.out!r}")

def upscale(picture, scale):
    """A picture enlarged by a whole factor, each pixel a square block."""
    width, height, pixels = picture
    if scale == 1:
        return picture
    rows = []
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        wide = b"".join(row[x * 3:x * 3 + 3] * scale for x in range(width))
        rows.append(wide * scale)
    return width * scale, height * scale, b"".join(rows)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def scenario_play(run, desktop, game):
    """Three players, the first roll, then Q at the roll report: the board,
    the bytes on standard output, and the turn chime on the speaker. The
    instructions are answered with Alt+Q (0 and 16): the q of its text must
    not reach the roll prompt, which would end the game there."""
    run.expect_screen(desktop, "title", "")
    game.focus()
    desktop.key("3")
    run.expect_screen(desktop, "instructions", "3")
    desktop.key("alt+q")
    run.expect_screen(desktop, "roll-prompt", "3 ", stays=0.5)
    desktop.key("r", "Q")
    status = game.finish()
    expect(status == 0, f"exit status {status}")
    pattern = (texts.pattern("roll_prompt", rb"1") + texts.pattern("roll_report", rb"[1-6]")
               + re.escape(FAREWELL))
    expect(re.fullmatch(pattern, game.out), f"standard output: {game.out!r}")
    tones = speaker_audio.check_tones(speaker_audio.read_samples(game.audio), TURN_CHIME)
    for hz, start, stop in tones:
        print(f"tone {hz:8.2f} Hz from sample {start:9.2f} to {stop:9.2f}: {stop - start:.2f}")


def scenario_window_close(run, desktop, game):
    """The keypad's 3 with Num Lock off (a key with no text) answers the
    player count; Alt+F4 under openbox closes the window, which ends the game
    as q does."""
    run.expect_screen(desktop, "title", "")
    game.focus()
    desktop.key("KP_Next")
    run.expect_screen(desktop, "instructions", "3", stays=0.5)
    desktop.key("alt+F4")
    status = game.finish()
    expect(status == 0, f"exit status {status}")
    expect(game.out == FAREWELL, f"standard output: {game.out!r}")


def scenario_window_close_at_start(run, desktop, game):
    """Alt+F4 as soon as the window is up, while the title is still being
    drawn or before its first key wait: the game ends as q does."""
    game.focus()
    desktop.key("alt+F4")
    status = game.finish()
    expect(status == 0, f"exit status {status}")
    expect(game.out == FAREWELL, f"standard output: {game.out!r}")


def scenario_fullscreen_toggle(run, desktop, game):
    """On a 1920 x 1080 desktop: full-screen, the picture fills its height (a
    2.25 scale: twice with nearest neighbours, then smoothly) between black
    bars; Alt+Enter gives a 1280 x 960 window (the
    largest whole multiple that fits), resizable with the picture kept 4:3,
    and back; Enter never reaches the game, whose instructions wait goes on."""
    def wide_and_low(on_screen):
        # Made wide and low, the window shows the picture at its height, 4:3.
        window = next(w for w in desktop.windows("^Quillmarsh Race$")
                      if desktop.size(w) == (1280, 960))
        desktop.xdotool("windowsize", window, "1280", "480")
        run.expect_screen(desktop, "instructions", "3", look=on_screen)
    run.full_screen_round_trip(desktop, game, wide_and_low)


def scenario_sigterm_during_chime(run, desktop, game):
    """SIGTERM while the first turn chime sounds: the sound stops there and
    the game ends as q does. The game runs up to 200 ms ahead of what has
    been heard while a tune sounds, so it may already have written its roll
    prompt: the sound is cut all the same. The signal is sent a moment after
    the instructions' key; runs that miss the chime are tried again with
    another moment."""
    chime = sum(ms for _, ms in TURN_CHIME) * speaker_audio.RATE // 1000
    for attempt, wait in enumerate([0.1, 0.05, 0.15, 0.2, 0.03, 0.25]):
        if attempt:
            game = Game(run.args.quillmarsh, desktop, run.tmp)
        run.expect_screen(desktop, "title", "")
        game.focus()
        desktop.key("3")
        run.expect_screen(desktop, "instructions", "3")
        desktop.key("space")
        time.sleep(wait)
        game.signal(signal.SIGTERM)
        status = game.finish()
        expect(status == 0, f"exit status {status}")
        heard = speaker_audio.stretches(speaker_audio.read_samples(game.audio))
        if len(heard) == 1 and heard[0][1] - heard[0][0] < chime:
            pattern = b"(?:" + texts.pattern("roll_prompt", rb"1") + b")?" + re.escape(FAREWELL)
            expect(re.fullmatch(pattern, game.out), f"standard output: {game.out!r}")
            print(f"ended {heard[0][1] - heard[0][0]} samples into the chime")
            return
    raise AssertionError("no signal landed during the chime")


def scenario_sigterm_at_title(run, desktop, game):
    run.expect_screen(desktop, "title", "")
    game.signal(signal.SIGTERM)
    status = game.finish()
    expect(status == 0, f"exit status {status}")
    expect(game.out == FAREWELL, f"standard output: {game.out!r}")


def scenario_sigint_at_instructions(run, desktop, game):
    """The keypad's 2 with Num Lock on (xdotool switches it on to type KP_2),
    where the key comes as text as well: one 2 in all, so the instructions
    stay. Then Ctrl+C's signal at the instructions' wait."""
    run.expect_screen(desktop, "title", "")
    game.focus()
    desktop.key("KP_2")
    run.expect_screen(desktop, "instructions", "2", stays=0.5)
    game.signal(signal.SIGINT)
    status = game.finish()
    expect(status == 0, f"exit status {status}")
    expect(game.out == FAREWELL, f"standard output: {game.out!r}")


def scenario_no_display(args):
    """No X server, no Wayland, no driver chosen: the BGI error, status 255,
    one line on standard error, and all of it at once."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    with workdir() as runtime:
        # A login session's runtime folder, with no Wayland socket in it
        # (without one, libwayland adds a complaint of its own).
        env["XDG_RUNTIME_DIR"] = runtime
        started = time.monotonic()
        done = subprocess.run([args.quillmarsh], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=20)
    took = time.monotonic() - started
    expect(took < 5, f"took {took:.1f} s")
    expect(done.returncode == 255, f"exit status {done.returncode}")
    expect(done.stdout == BGI_ERROR, f"standard output: {done.stdout!r}")
    lines = done.stderr.decode(errors="replace").splitlines()
    expect(len(lines) == 1 and lines[0].strip(), f"standard error: {done.stderr!r}")
    print(f"no display, after {took:.2f} s: {lines[0]}")


SCENARIOS = {
    "play": scenario_play,
    "window_close": scenario_window_close,
    "window_close_at_start": scenario_window_close_at_start,
    "fullscreen_toggle": scenario_fullscreen_toggle,
    "sigterm_during_chime": scenario_sigterm_during_chime,
    "sigterm_at_title": scenario_sigterm_at_title,
    "sigint_at_instructions": scenario_sigint_at_instructions,
}


def scenario_arguments(scenarios, *more):
    """The command line of a scenario script: SCENARIO QUILLMARSH
    HEADLESS_SCREEN, then the script's own further arguments (more: a name
    positional, a --name an option), and --keep DIR."""
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=scenarios)
    parser.add_argument("quillmarsh")
    parser.add_argument("headless")
    for name in more:
        parser.add_argument(name)
    parser.add_argument("--keep")
    return parser.parse_args()


def main():
    args = scenario_arguments([*SCENARIOS, "no_display"])
    if args.scenario == "no_display":
        scenario_no_display(args)
        return
    screen = "1920x1080x24" if args.scenario == "fullscreen_toggle" else "640x480x24"
    with workdir() as tmp, Desktop(tmp, screen) as desktop:
        game = Game(args.quillmarsh, desktop, tmp)
        try:
            SCENARIOS[args.scenario](Run(args, tmp), desktop, game)
        finally:
            game.close()
    print(f"{args.scenario}: passed")


if __name__ == "__main__":
    main()
