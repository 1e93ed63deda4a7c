#!/usr/bin/env python3
"""The desktop game where its surroundings work against it: standard
descriptors closed, standard output that blocks or whose reader has gone, a
bare X server with no window manager, a window resized to 20,000 pixels or
destroyed by another program, and SDL's dummy video driver.

usage: hostile_e2e.py SCENARIO QUILLMARSH HEADLESS_SCREEN"""

import fcntl
import os
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Game, crop, find, wait_for, waiting_without_timeout, workdir  # noqa: E402
from e2e import FAREWELL, Run, expect, scenario_arguments  # noqa: E402
import scaling  # noqa: E402
import texts  # noqa: E402

NAME = "^Quillmarsh Race$"
CLOSED = ((1,), (0, 1, 2))
F_SETPIPE_SZ = 1031  # fcntl.F_SETPIPE_SZ, named in Python 3.10 and later
PLAYER = rb"[1-4]"
ROLL_PROMPT = texts.pattern("roll_prompt", PLAYER)
ROLL_REPORT = texts.pattern("roll_report", rb"[1-6]")
# Any one message of the game's (tools/game_texts), with its padding and its
# carriage return.
MESSAGE = re.compile(b"|".join(
    [ROLL_PROMPT, ROLL_REPORT, texts.pattern("card_prompt"), texts.pattern("win", PLAYER)]
    + [texts.message_pattern(m, PLAYER) for m in texts.TEXTS["shortcuts"]]
    + [texts.message_pattern(m) for m in texts.TEXTS["cards"]]))


def space_player(desktop, game, ended, players="4", timeout=120):
    """Answers the title with the player count, then presses only Space
    until ended() (the game reached its end)."""
    game.focus()
    desktop.key(players)
    deadline = time.monotonic() + timeout
    while not ended():
        expect(time.monotonic() < deadline,
               f"a Space-only player did not reach the end within {timeout} s")
        expect(game.proc.poll() is None or ended(), "the game ended on its own")
        desktop.xdotool("key", "--delay", "15", *["space"] * 8, check=False)


def window_gone(desktop):
    return lambda: not desktop.windows(NAME)


def full_pipe(size=4096):
    """A pipe of the smallest size, already full: (read end, write end,
    bytes in it)."""
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, F_SETPIPE_SZ, size)
    os.set_blocking(write_end, False)
    filled = 0
    try:
        while True:
            filled += os.write(write_end, b"-" * 512)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    return read_end, write_end, filled


def read_all(read_end):
    chunks = []
    while chunk := os.read(read_end, 65536):
        chunks.append(chunk)
    os.close(read_end)
    return b"".join(chunks)


def game_messages(data):
    """The whole messages data starts with, one after another, and what
    follows them."""
    messages, end = [], 0
    while match := MESSAGE.match(data, end):
        messages.append(match.group())
        end = match.end()
    return messages, data[end:]


def expect_game_messages(data):
    """data is a game's whole standard output in order: its messages, the
    farewell last."""
    expect(re.match(texts.pattern("roll_prompt", rb"1"), data), f"starts {data[:80]!r}")
    messages, rest = game_messages(data)
    expect(rest == FAREWELL, f"after {len(messages)} messages: {rest[:200]!r}")
    rolls = sum(1 for m in messages if re.fullmatch(ROLL_PROMPT, m))
    moves = sum(1 for m in messages if re.fullmatch(ROLL_REPORT, m))
    expect(rolls - moves in (0, 1), f"{rolls} roll prompts, {moves} rolls")
    return len(messages)


def no_x_errors(game):
    err = (game.err or b"").decode(errors="replace")
    expect("X Error" not in err and "BadWindow" not in err, f"standard error: {err}")


def status_zero(game, timeout=20):
    status = game.finish(timeout)
    expect(status == 0, f"exit status {status}")


def closed_descriptors(args, tmp):
    """Standard output closed, then standard input, output and error: the X
    connection must not become the game's standard output (its messages
    would go to the X server, and the game freeze after 4 KiB of them). A
    Space-only player with four players reaches the farewell."""
    for closed in CLOSED:
        with Desktop(tmp, "640x480x24") as desktop:
            def close_them():
                for fd in closed:
                    os.close(fd)
            with Game(args.quillmarsh, desktop, tmp, stdout=None, preexec_fn=close_them) as game:
                space_player(desktop, game, lambda: game.proc.poll() is not None)
                status_zero(game)
                if 2 not in closed:
                    no_x_errors(game)
        print(f"descriptors {closed} closed: the game ended with status 0")


def blocked_stdout(args, tmp):
    """Standard output a full pipe that is not read: the window and the keys
    go on (a Space-only player of four reaches the win and the window
    closes); once the test reads, every byte arrives in order, the farewell
    last, and the game ends with status 0."""
    read_end, write_end, filled = full_pipe()
    with Desktop(tmp, "640x480x24") as desktop:
        with Game(args.quillmarsh, desktop, tmp, stdout=write_end) as game:
            os.close(write_end)
            space_player(desktop, game, window_gone(desktop))
            data = read_all(read_end)
            status_zero(game)
    expect(data[:filled] == b"-" * filled, "the pipe's first bytes changed")
    count = expect_game_messages(data[filled:])
    print(f"{count} messages, {len(data) - filled} bytes, written after the reader began")


def blocked_stdout_signal(args, tmp):
    """Standard output a full pipe that nobody ever reads, then SIGTERM in
    the middle of a game: it ends as q does, with status 0 after a bounded
    wait for the reader; what did reach the pipe is the game's beginning."""
    read_end, write_end, filled = full_pipe()
    with Desktop(tmp, "640x480x24") as desktop:
        with Game(args.quillmarsh, desktop, tmp, stdout=write_end) as game:
            os.close(write_end)
            game.focus()
            desktop.key("4", "space")
            for _ in range(8):  # some 3 to 4 KiB of messages
                desktop.xdotool("key", "--delay", "40", *["space"] * 8, check=False)
            expect(game.proc.poll() is None, "the game ended before the signal")
            expect(desktop.windows(NAME), "the game's window went away")
            game.signal(signal.SIGTERM)
            status_zero(game, timeout=30)
    os.set_blocking(read_end, False)
    data = b""
    try:
        data = read_all(read_end)
    except BlockingIOError:
        pass
    expect(data[:filled] == b"-" * filled, "the pipe's first bytes changed")
    expect(data[filled:] == b"", f"bytes beyond a full pipe: {data[filled:][:80]!r}")
    print("status 0 after SIGTERM with the pipe still full")


def reader_gone(args, tmp):
    """Standard output a pipe whose reader has gone: writes fail, and the
    game plays on to the farewell with status 0 (SIGPIPE would end it)."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    with Desktop(tmp, "640x480x24") as desktop:
        with Game(args.quillmarsh, desktop, tmp, stdout=write_end) as game:
            os.close(write_end)
            space_player(desktop, game, lambda: game.proc.poll() is not None, players="2")
            status_zero(game)
            no_x_errors(game)


def bare_fullscreen(args, tmp):
    """A bare X server (a kiosk, a cabinet): the game opens full-screen with
    the whole picture sharply scaled, Alt+Enter gives a window of twice the
    picture and back; SIGTERM ends it as q does."""
    with Desktop(tmp, "1600x1000x24", window_manager=False) as desktop:
        with Game(args.quillmarsh, desktop, tmp) as game:
            Run(args, tmp).full_screen_round_trip(desktop, game)


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(next(line for line in f if line.startswith("VmHWM")).split()[1])


def inside(desktop, window):
    """The screenshot's part inside a window, found by its place on the
    screen (a bare X server has no frame extents to ask)."""
    info = subprocess.run(["xwininfo", "-id", window, "-display", desktop.display],
                          check=True, capture_output=True, text=True).stdout
    values = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
    x, y, width, height = (int(values[k]) for k in (
        "Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    return crop(desktop.screenshot(), x, y, width, height)


def huge_resize(args, tmp):
    """Another program resizes the game's window to 20,000 x 20,000, in a
    window and full-screen, under openbox and on a bare X server: the window
    stays within the screen and shows the whole picture, sharply scaled to
    its size."""
    run = Run(args, tmp)
    for managed in (True, False):
        with Desktop(tmp, "1400x1000x24", window_manager=managed) as desktop:
            with Game(args.quillmarsh, desktop, tmp) as game:
                fills = lambda want: scaling.on_screen(desktop.screenshot(), want)  # noqa: E731
                run.expect_screen(desktop, "title", "", look=fills)
                game.focus()
                for mode in ("full screen", "window"):
                    if mode == "window":
                        desktop.key("alt+Return")
                        wait_for("a window", lambda: any(
                            desktop.size(w) != (1400, 1000) for w in desktop.windows(NAME)), 10)
                    for w in desktop.windows(NAME):
                        desktop.xdotool("windowsize", w, "20000", "20000", check=False)
                    time.sleep(0.5)
                    wait_for(f"the window within the screen ({mode})", lambda: all(
                        s[0] <= 1400 and s[1] <= 1000
                        for s in map(desktop.size, desktop.windows(NAME))), 10)
                    window = desktop.windows(NAME)[-1]
                    if mode == "window":  # where it is all on the screen
                        desktop.xdotool("windowmove", "--sync", window, "0", "0", check=False)
                    fits = lambda want: scaling.on_screen(inside(desktop, window), want)  # noqa
                    run.expect_screen(desktop, "title", "", look=fits)
                    print(f"{'openbox' if managed else 'bare X'}, {mode}: the window "
                          f"{desktop.size(window)}, peak memory "
                          f"{peak_memory_kib(game.proc.pid) / 1024:.1f} MiB")
                game.signal(signal.SIGTERM)
                status_zero(game)
                expect(game.out == FAREWELL, f"standard output: {game.out!r}")


def foreign_close(args, tmp):
    """Another program destroys the game's window (xdotool windowclose): at
    the title full-screen, and at the roll prompt in a window. The game ends
    as when the window is closed, with the farewell, status 0 and no X
    error."""
    run = Run(args, tmp)
    for state in ("title", "roll prompt"):
        with Desktop(tmp, "1280x960x24") as desktop:
            with Game(args.quillmarsh, desktop, tmp) as game:
                fills = lambda want: scaling.on_screen(desktop.screenshot(), want)  # noqa: E731
                run.expect_screen(desktop, "title", "", look=fills)
                window = game.focus()
                if state == "roll prompt":
                    desktop.key("2")
                    run.expect_screen(desktop, "instructions", "2", look=fills)
                    desktop.key("alt+Return", "space")
                    on_screen = lambda want: find(desktop.screenshot(), want)  # noqa: E731
                    run.expect_screen(desktop, "roll-prompt", "2 ", look=on_screen)
                    window = desktop.windows(NAME)[-1]
                desktop.xdotool("windowclose", window)
                status_zero(game)
                no_x_errors(game)
                expect(game.out.endswith(FAREWELL), f"standard output: {game.out!r}")
        print(f"destroyed at the {state}: status 0 with the farewell")


def dummy_idle(args, tmp):
    """SDL's dummy video driver: waiting at the title blocks in the OS
    (SDL would look for events every millisecond), and SIGTERM still ends
    the game as q does."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", XDG_RUNTIME_DIR=tmp)
    proc = subprocess.Popen([args.quillmarsh], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        try:
            wait_for("the title's wait blocked in poll", lambda: waiting_without_timeout(proc.pid),
                     10, step=0.1)
        finally:
            with open(f"/proc/{proc.pid}/status") as f:
                print("".join(line for line in f if "ctxt" in line), end="")
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=10)
        expect(proc.returncode == 0, f"exit status {proc.returncode}: {err!r}")
        expect(out == FAREWELL, f"standard output: {out!r}")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.communicate()


SCENARIOS = {
    "closed_descriptors": closed_descriptors,
    "blocked_stdout": blocked_stdout,
    "blocked_stdout_signal": blocked_stdout_signal,
    "reader_gone": reader_gone,
    "bare_fullscreen": bare_fullscreen,
    "huge_resize": huge_resize,
    "foreign_close": foreign_close,
    "dummy_idle": dummy_idle,
}


def main():
    args = scenario_arguments(SCENARIOS)
    with workdir() as tmp:
        SCENARIOS[args.scenario](args, tmp)
    print(f"{args.scenario}: passed")


if __name__ == "__main__":
    main()
