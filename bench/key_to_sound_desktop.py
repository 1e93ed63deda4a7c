#!/usr/bin/env python3
"""key_to_sound_desktop.py [QUILLMARSH]: how long from a key to its sound
leaving a PulseAudio server, for the desktop game and for a 5 ms reference
client (pacat --latency-msec=5), timed the same way.

A private PulseAudio server with a null sink; its monitor is read as it
plays (parec, 2 ms fragments) and the time each block arrives is noted. The
game runs under Xvfb and openbox; a key is sent with xdotool and timed from
when xdotool has sent it to the first sound that arrives. The reference
writes a tone into pacat's standard input, timed from the write. The game's
keys alternate between ones that sound (a move: the next turn's chime, or a
card's or short-cut's tune) and ones that do not (a roll); those that sound
within 0.6 s are counted. Keys come 1.5 s after the last sound (the game's
output has rested and wakes for each one), then 0.3 s after it (the output
still plays). Prints the median and the worst of QUILL_KEYS (20) keys each,
and what the game adds to the reference."""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RATE = 48000
KEYS = int(os.environ.get("QUILL_KEYS", "20"))


def wait_for(what, ready, timeout=10):
    end = time.monotonic() + timeout
    while not ready():
        if time.monotonic() > end:
            raise RuntimeError(f"no {what} within {timeout} s")
        time.sleep(0.05)


class Monitor:
    """Reads the sink's monitor as it plays; sound_after(t) is the arrival
    time of the first block with sound in it that arrived after t."""

    def __init__(self, env):
        self.proc = subprocess.Popen(
            ["parec", "--raw", "--device=quill.monitor", "--format=s16le", f"--rate={RATE}",
             "--channels=1", "--latency-msec=2"], env=env, stdout=subprocess.PIPE)
        self.sounds = []  # arrival times of blocks with sound
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        while True:
            block = self.proc.stdout.read1(4096)
            if not block:
                return
            now = time.monotonic()
            if block.strip(b"\0"):
                with self.lock:
                    self.sounds.append(now)

    def sound_after(self, t, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                later = [s for s in self.sounds if s > t]
            if later:
                return later[0]
            time.sleep(0.002)
        return None

    def last_sound(self):
        with self.lock:
            return self.sounds[-1] if self.sounds else 0.0

    def quiet_for(self, seconds):
        wait_for("silence", lambda: time.monotonic() - self.last_sound() >= seconds, 30)

    def close(self):
        self.proc.terminate()
        self.proc.wait(5)


def reference(env, monitor):
    """pacat at 5 ms: a 50 ms tone written into it, timed from the write."""
    pacat = subprocess.Popen(
        ["pacat", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
         "--latency-msec=5"], env=env, stdin=subprocess.PIPE)
    tone = (b"\x40\x1f" * 24 + b"\xc0\xe0" * 24) * 50  # 1 kHz, 50 ms
    times = []
    try:
        time.sleep(1.0)
        pacat.stdin.write(tone)  # the sink settles to pacat's latency first
        pacat.stdin.flush()
        time.sleep(1.0)
        for _ in range(KEYS):
            monitor.quiet_for(0.5)
            sent = time.monotonic()
            pacat.stdin.write(tone)
            pacat.stdin.flush()
            heard = monitor.sound_after(sent, 1.0)
            if heard is not None:
                times.append(heard - sent)
    finally:
        pacat.stdin.close()
        pacat.wait(5)
    return times


def desktop(folder):
    env = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "QUILL_AUDIO_DRIVER"):
        env.pop(name, None)
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "640x480x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    env["DISPLAY"] = ":" + os.read(r, 64).decode().strip()
    os.close(r)
    ready = os.path.join(folder, "wm")
    wm = subprocess.Popen(["openbox", "--sm-disable", "--startup", f"touch {ready}"],
                          env=dict(env, XDG_CONFIG_HOME=folder),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("window manager", lambda: os.path.exists(ready), 30)
    return env, [wm, xvfb]


def game_keys(game, env, monitor, folder, quiet):
    """The time from each sounding key to its sound, each key `quiet`
    seconds after the last sound."""
    times = []
    while len(times) < KEYS:
        proc = subprocess.Popen([game], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for("the game's window", lambda: subprocess.run(
                ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid)],
                env=env, capture_output=True, timeout=5).returncode == 0, 20)
            time.sleep(1.0)
            subprocess.run(["xdotool", "key", "2"], env=env, check=True)
            time.sleep(1.0)
            while proc.poll() is None and len(times) < KEYS:
                monitor.quiet_for(quiet)
                subprocess.run(["xdotool", "key", "space"], env=env, check=True)
                sent = time.monotonic()
                heard = monitor.sound_after(sent, 0.6)
                if heard is not None:
                    times.append(heard - sent)
        finally:
            proc.kill()
            proc.wait()
    return times


def report(name, times):
    ms = [1000 * t for t in times]
    print(f"{name}: median {statistics.median(ms):5.1f} ms, worst {max(ms):5.1f} ms "
          f"over {len(ms)} keys")
    return statistics.median(ms), max(ms)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    game = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "quillmarsh")
    for tool in ("Xvfb", "openbox", "xdotool", "pulseaudio", "pacat", "parec"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed (./test installs what the benchmarks need)")
    folder = tempfile.mkdtemp(prefix="quill-latency-")
    socket = os.path.join(folder, "native")
    env = dict(os.environ, PULSE_SERVER="unix:" + socket)
    # The server as the sound tests run it (audio_e2e.py): real-time and high
    # priority, in a session of its own, its main thread real-time where we
    # may, so that a machine busy with other work does not make it run dry
    # (the game would then keep more in it for the rest of the run).
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "--realtime=yes", "--high-priority=yes",
         f"--load=module-native-protocol-unix socket={socket} auth-anonymous=1",
         "--load=module-null-sink sink_name=quill format=s16le rate=48000 channels=1"],
        env=dict(env, XDG_RUNTIME_DIR=folder, HOME=folder),
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    others = []
    monitor = None
    try:
        wait_for("sound server", lambda: subprocess.run(
            ["pactl", "info"], env=env, capture_output=True).returncode == 0)
        try:
            os.sched_setscheduler(server.pid, os.SCHED_RR, os.sched_param(5))
        except PermissionError:
            pass
        monitor = Monitor(env)
        ref = report("pacat --latency-msec=5", reference(env, monitor))
        genv, others = desktop(folder)
        genv["PULSE_SERVER"] = env["PULSE_SERVER"]
        for name, quiet in (("quillmarsh, its output resting", 1.5),
                            ("quillmarsh, its output awake", 0.3)):
            ours = report(name, game_keys(game, genv, monitor, folder, quiet))
            print(f"  the game adds: median {ours[0] - ref[0]:5.1f} ms, "
                  f"worst {ours[1] - ref[1]:5.1f} ms")
    finally:
        if monitor:
            monitor.close()
        for proc in others + [server]:
            proc.send_signal(signal.SIGTERM)
            proc.wait(10)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
