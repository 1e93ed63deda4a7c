#!/usr/bin/env python3
"""End-to-end runs of the desktop game's window under Xvfb and openbox: the
picture's scale full-screen and in a window, the window's fit inside the
screen with its frame, its minimum size, and the farewell on a terminal.

usage: window_e2e.py SCENARIO QUILLMARSH HEADLESS_SCREEN ICONS [--keep DIR]"""

import os
import pty
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Game, crop, find, png_pixels, wait_for, workdir  # noqa: E402
from e2e import FAREWELL, Run, expect, scenario_arguments  # noqa: E402
import scaling  # noqa: E402


def geometry(desktop, window):
    """The window's inside (x, y, width, height) on the screen and its
    frame's (left, right, top, bottom)."""
    info = subprocess.run(["xwininfo", "-id", window, "-display", desktop.display],
                          check=True, capture_output=True, text=True).stdout
    values = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
    inside = tuple(int(values[k]) for k in
                   ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    prop = subprocess.run(["xprop", "-id", window, "-display", desktop.display,
                           "_NET_FRAME_EXTENTS"], check=True, capture_output=True, text=True)
    extents = prop.stdout.split("=", 1)
    expect(len(extents) == 2, f"no frame extents: {prop.stdout!r}")
    return inside, tuple(int(v) for v in extents[1].split(","))


def inside_of(desktop, window):
    """The screenshot's part inside the window."""
    (x, y, width, height), _ = geometry(desktop, window)
    return crop(desktop.screenshot(), x, y, width, height)


def window_icon(desktop, window):
    """(width, height, RGB bytes) of the window's _NET_WM_ICON, every pixel
    opaque."""
    prop = subprocess.run(["xprop", "-id", window, "-display", desktop.display, "-f",
                           "_NET_WM_ICON", "32c", "_NET_WM_ICON"],
                          check=True, capture_output=True, text=True).stdout
    expect("=" in prop, f"the window has no icon: {prop!r}")
    values = [int(v) for v in prop.split("=", 1)[1].split(",")]
    width, height, argb = values[0], values[1], values[2:2 + values[0] * values[1]]
    expect(all(v >> 24 == 255 for v in argb), "the window's icon is not opaque")
    return width, height, b"".join(v.to_bytes(4, "big")[1:] for v in argb)


def check_window_icon(run, desktop, window):
    """The window's icon is the program's icon as tools/icons draws it."""
    got = window_icon(desktop, window)
    subprocess.run([run.args.icons, run.tmp, str(got[0])], check=True, capture_output=True)
    want = png_pixels(os.path.join(run.tmp, f"quillmarsh-{got[0]}.png"))
    expect(got == want, f"the window's {got[0]} x {got[1]} icon is not the program's icon")


def end_by_sigterm(game):
    game.signal(signal.SIGTERM)
    status = game.finish()
    expect(status == 0, f"exit status {status}")
    expect(game.out == FAREWELL, f"standard output: {game.out!r}")


def scenario_window_fits(run, desktop, game):
    """On a 1280 x 960 screen: full-screen the picture is exactly twice its
    size. Alt+Enter gives a 640 x 480 window whose frame lies inside the
    screen, so the whole picture shows, credit line included. The window
    cannot be made smaller than 640 x 480; made 1000 x 700 it shows the
    picture sharply scaled (a whole step of 1, then smoothly to 933 x 700).
    The window's icon is the program's icon."""
    run.expect_screen(desktop, "title", "", scale=2)
    window = game.focus()
    check_window_icon(run, desktop, window)
    desktop.key("alt+Return")
    wait_for("a 640 x 480 window", lambda: desktop.size(window) == (640, 480), 10)
    on_screen = lambda want: find(desktop.screenshot(), want)  # noqa: E731
    run.expect_screen(desktop, "title", "", look=on_screen)
    (x, y, width, height), (left, right, top, bottom) = geometry(desktop, window)
    expect(top > 0, "the window has no title bar: the frame is not measured")
    frame = (x - left, y - top, x + width + right, y + height + bottom)
    expect(frame[0] >= 0 and frame[1] >= 0 and frame[2] <= 1280 and frame[3] <= 960,
           f"the window's frame {frame} is not inside the 1280 x 960 screen")
    print(f"window at {x},{y} {width} x {height}, frame {left} {right} {top} {bottom}")

    desktop.xdotool("windowsize", window, "200", "150")
    time.sleep(0.5)
    expect(desktop.size(window) == (640, 480), f"shrunk to {desktop.size(window)}")
    run.expect_screen(desktop, "title", "", look=on_screen)

    desktop.xdotool("windowsize", window, "1000", "700")
    wait_for("a 1000 x 700 window", lambda: desktop.size(window) == (1000, 700), 10)
    run.expect_screen(desktop, "title", "",
                      look=lambda want: scaling.on_screen(inside_of(desktop, window), want))
    end_by_sigterm(game)


def scenario_sharp_scale(run, desktop, game):
    """On a 1920 x 1080 screen the picture is 1440 x 1080 between black bars:
    twice its size with nearest neighbours, then smoothly to the final size,
    so every source pixel shows at the same size (a nearest-neighbour scale
    by 2.25 would make them 2 or 3 pixels wide)."""
    sharp = lambda want: scaling.on_screen(desktop.screenshot(), want)  # noqa: E731
    run.expect_screen(desktop, "title", "", look=sharp)
    game.focus()
    desktop.key("3")
    run.expect_screen(desktop, "instructions", "3", look=sharp, stays=0.5)
    end_by_sigterm(game)


def scenario_farewell_on_terminal(run, desktop, _game):
    """Standard output a terminal: the farewell ends with a line break, so
    the shell's prompt starts a line of its own (a pipe gets exactly the
    farewell, as every other scenario checks)."""
    leader, follower = pty.openpty()
    proc = subprocess.Popen([run.args.quillmarsh], cwd=run.tmp, stdout=follower,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                            env=desktop.env(SDL_AUDIODRIVER="dummy"))
    os.close(follower)
    try:
        run.expect_screen(desktop, "title", "")
        proc.send_signal(signal.SIGTERM)
        status = proc.wait(10)
        out = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:  # the terminal's other end has closed
                break
            if not chunk:
                break
            out += chunk
    finally:
        if proc.poll() is None:
            proc.kill()
        os.close(leader)
    expect(status == 0, f"exit status {status}")
    # The terminal turns the line feed into a carriage return and a line feed.
    expect(out.endswith(FAREWELL + b"\r\n"), f"on the terminal: {out[-60:]!r}")
    expect(out.count(FAREWELL) == 1, f"on the terminal: {out[-60:]!r}")


SCENARIOS = {
    "window_fits": ("1280x960x24", scenario_window_fits),
    "sharp_scale": ("1920x1080x24", scenario_sharp_scale),
    "farewell_on_terminal": ("640x480x24", scenario_farewell_on_terminal),
}


def main():
    args = scenario_arguments(SCENARIOS, "icons")
    screen, scenario = SCENARIOS[args.scenario]
    with workdir() as tmp, Desktop(tmp, screen) as desktop:
        game = None if args.scenario == "farewell_on_terminal" else Game(args.quillmarsh,
                                                                          desktop, tmp)
        try:
            scenario(Run(args, tmp), desktop, game)
        finally:
            if game:
                game.close()
    print(f"{args.scenario}: passed")


if __name__ == "__main__":
    main()
