#!/usr/bin/env python3
"""A seeded chaos run of the desktop game under Xvfb and openbox: in each
burst, random keys and window actions (Alt+Enter, resizes up to 20,000
pixels, moves, minimising, the reader of standard output stalling, the
process stopped and continued, now and then SIGTERM, SIGINT, Alt+F4 or the
window destroyed by xdotool). After each burst the game is alive and
answering (its main thread back in its event wait, not stuck in a write),
or it ended with status 0 and the farewell; then a player who presses only
Space brings it to the farewell, with status 0. A failure prints its seed,
burst and action, and running again with --seed replays the same choices.

usage: chaos_e2e.py QUILLMARSH [--seed N] [--bursts N] [--actions N] [--seconds N]"""

import argparse
import fcntl
import os
import random
import signal
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Game, wait_for, workdir  # noqa: E402
from e2e import FAREWELL, expect  # noqa: E402

NAME = "^Quillmarsh Race$"
F_SETPIPE_SZ = 1031
KEYS = ["space"] * 6 + ["2", "3", "4", "Return", "Escape", "a", "r", "x", "F1", "Up", "Left",
                        "KP_5", "KP_Next", "alt+q", "shift+a", "BackSpace", "Tab", "1", "9"]
ENDING_KEYS = ["q", "Q", "Next"]  # Page Down ends a turn's wait as q does


class Reader(threading.Thread):
    """Reads the game's standard output (a pipe of 4 KiB), stalling when
    told to, as a paused terminal or a slow pipe does."""

    def __init__(self, fd):
        super().__init__(daemon=True)
        self.fd = fd
        self.data = bytearray()
        self.stalled_until = 0.0

    def run(self):
        while True:
            pause = self.stalled_until - time.monotonic()
            if pause > 0:
                time.sleep(pause)
                continue
            chunk = os.read(self.fd, 4096)
            if not chunk:
                return
            self.data += chunk


def answering(pid):
    """Whether the game's main thread is in its event wait (poll), which it
    reaches between every key and tone; a thread stuck writing never is."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            return f.read().split()[0] in ("7", "271")
    except (OSError, IndexError):
        return False


class Chaos:
    def __init__(self, args, desktop, tmp, rng):
        self.args = args
        self.desktop = desktop
        self.tmp = tmp
        self.rng = rng
        self.game = None
        self.reader = None

    def start(self):
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
        self.game = Game(self.args.quillmarsh, self.desktop, self.tmp, stdout=write_end)
        os.close(write_end)
        self.reader = Reader(read_end)
        self.reader.start()
        self.game.focus()

    def windows(self):
        return self.desktop.windows(NAME)

    def act(self):
        """One random action; gives its name."""
        rng, d, proc = self.rng, self.desktop, self.game.proc
        roll = rng.random()
        windows = self.windows()
        if roll < 0.55:
            keys = [rng.choice(KEYS) for _ in range(rng.randint(1, 4))]
            d.xdotool("key", "--delay", "10", *keys, check=False)
            return f"keys {' '.join(keys)}"
        if roll < 0.62:
            d.key("alt+Return")
            return "Alt+Enter"
        if roll < 0.70 and windows:
            w, h = rng.choice([(20000, 20000), (1, 1), (rng.randint(100, 3000), rng.randint(100, 3000))])
            d.xdotool("windowsize", windows[-1], str(w), str(h), check=False)
            return f"resize to {w} x {h}"
        if roll < 0.75 and windows:
            x, y = rng.randint(-500, 1500), rng.randint(-500, 1200)
            d.xdotool("windowmove", windows[-1], str(x), str(y), check=False)
            return f"move to {x}, {y}"
        if roll < 0.79 and windows:
            d.xdotool("windowminimize", windows[-1], check=False)
            time.sleep(0.1)
            d.xdotool("windowactivate", "--sync", windows[-1], check=False)
            return "minimise and activate"
        if roll < 0.85:
            seconds = rng.uniform(0.2, 1.5)
            self.reader.stalled_until = time.monotonic() + seconds
            return f"reader stalls {seconds:.1f} s"
        if roll < 0.90:
            proc.send_signal(signal.SIGSTOP)
            time.sleep(rng.uniform(0.05, 0.3))
            proc.send_signal(signal.SIGCONT)
            return "stopped and continued"
        if roll < 0.985:
            time.sleep(rng.uniform(0, 0.5))
            return "a pause"
        return self.end()

    def end(self):
        """Ends the game one of the ways a player or the system does."""
        rng, d, proc = self.rng, self.desktop, self.game.proc
        windows = self.windows()
        ending = rng.choice(["SIGTERM", "SIGINT", "Alt+F4", "windowclose", "key"])
        if ending == "SIGTERM":
            proc.send_signal(signal.SIGTERM)
        elif ending == "SIGINT":
            proc.send_signal(signal.SIGINT)
        elif ending == "Alt+F4":
            d.key("alt+F4")
        elif ending == "windowclose" and windows:
            d.xdotool("windowclose", windows[-1], check=False)
        else:
            key = rng.choice(ENDING_KEYS)
            d.key(key)
            return f"key {key}"
        return ending

    def ended(self):
        return self.game.proc.poll() is not None

    def check_end(self):
        """The game ended: status 0, standard output ending with the
        farewell, no X error."""
        self.reader.stalled_until = 0
        status = self.game.finish(30)
        self.reader.join(10)
        out = bytes(self.reader.data)
        err = (self.game.err or b"").decode(errors="replace")
        expect(status == 0, f"exit status {status}: {err[-500:]}")
        expect(out.endswith(FAREWELL), f"standard output ends {out[-100:]!r}")
        expect("X Error" not in err, f"standard error: {err[-500:]}")
        return len(out)

    def space_player(self):
        """From whatever state: the player count, then only Space."""
        self.reader.stalled_until = 0
        if self.ended():
            return
        self.game.focus()
        self.desktop.key("2")
        deadline = time.monotonic() + 120
        while not self.ended():
            expect(time.monotonic() < deadline, "a Space-only player did not reach the farewell")
            self.desktop.xdotool("key", "--delay", "15", *["space"] * 8, check=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quillmarsh")
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--bursts", type=int, default=5)
    parser.add_argument("--actions", type=int, default=30)
    parser.add_argument("--seconds", type=float, default=180, help="no burst starts after this")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    started = time.monotonic()
    burst = action = None
    print(f"seed {args.seed}: {args.bursts} bursts of {args.actions} actions")
    try:
        with workdir() as tmp, Desktop(tmp, "1280x960x24") as desktop:
            chaos = Chaos(args, desktop, tmp, rng)
            for burst in range(args.bursts):
                if time.monotonic() - started > args.seconds:
                    print(f"time is up after {burst} bursts")
                    break
                chaos.start()
                action = "start"
                try:
                    for _ in range(args.actions):
                        if chaos.ended():
                            break
                        action = chaos.act()
                    if not chaos.ended():
                        time.sleep(0.2)
                        wait_for("the game answering", lambda: chaos.ended() or (
                            answering(chaos.game.proc.pid) and chaos.windows()), 10)
                    if chaos.ended():
                        how = "ended in the burst"
                    elif rng.random() < 0.5:
                        how = f"ended by {chaos.end()}"
                    else:
                        how = "Space to the end"
                        chaos.space_player()
                    written = chaos.check_end()
                finally:
                    chaos.game.close()
                print(f"burst {burst}: {how}, {written} bytes, the last action: {action}")
    except BaseException:
        print(f"FAILED with seed {args.seed} in burst {burst} after the action: {action}\n"
              f"replay: {sys.argv[0]} {args.quillmarsh} --seed {args.seed} "
              f"--bursts {args.bursts} --actions {args.actions}", file=sys.stderr)
        raise
    print(f"seed {args.seed}: passed")


if __name__ == "__main__":
    main()
