#!/usr/bin/env python3
"""desktop_hostile.py [QUILLMARSH]: what the desktop game costs where its
surroundings work against it.

- Another program resizes its window to 20,000 x 20,000 (under Xvfb at
  1280 x 960 with openbox, in a window): the game's peak memory and the CPU
  it used in the 3 s after the resize.
- SDL's dummy video driver, waiting at the title for 10 s: the CPU used and
  the wake-ups (voluntary context switches) of the process."""

import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e_desktop"))

from desktop import Desktop, Game, wait_for, workdir  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def status(pid, name):
    with open(f"/proc/{pid}/status") as f:
        return int(next(line for line in f if line.startswith(name + ":")).split()[1])


def huge_resize(binary):
    with workdir() as tmp, Desktop(tmp, "1280x960x24") as desktop:
        game = Game(binary, desktop, tmp)
        try:
            window = game.focus()
            time.sleep(1)
            desktop.key("alt+Return")
            wait_for("a window", lambda: any(
                desktop.size(w) != (1280, 960) for w in desktop.windows("^Quillmarsh Race$")), 10)
            window = desktop.windows("^Quillmarsh Race$")[-1]
            before = cpu_seconds(game.proc.pid)
            desktop.xdotool("windowsize", window, "20000", "20000")
            time.sleep(3)
            used = cpu_seconds(game.proc.pid) - before
            peak = status(game.proc.pid, "VmHWM") / 1024
            size = desktop.size(window)
            print(f"resize to 20000 x 20000: window {size[0]} x {size[1]}, "
                  f"peak memory {peak:.1f} MiB, CPU in the 3 s after {used * 1000:.0f} ms")
        finally:
            game.signal(signal.SIGTERM)
            game.finish()


def dummy_idle(binary, seconds=10):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    proc = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(2)  # the title drawn, the audio device resting
        cpu, wakes = cpu_seconds(proc.pid), status(proc.pid, "voluntary_ctxt_switches")
        time.sleep(seconds)
        cpu = cpu_seconds(proc.pid) - cpu
        wakes = status(proc.pid, "voluntary_ctxt_switches") - wakes
        print(f"dummy video driver at the title for {seconds} s: {100 * cpu / seconds:.2f} % "
              f"of a core, {wakes / seconds:.1f} wake-ups a second")
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(10)


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                             else os.path.join(here, "..", "build", "quillmarsh"))
    huge_resize(binary)
    dummy_idle(binary)


if __name__ == "__main__":
    main()
