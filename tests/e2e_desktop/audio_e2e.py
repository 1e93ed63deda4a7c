#!/usr/bin/env python3
"""End-to-end runs of the desktop game's sound under Xvfb and openbox.

usage: audio_e2e.py SCENARIO QUILLMARSH TONE_CHECK

A whole game is played by typing keys faster than it takes them, so a key
is already waiting when each tune ends: the win fanfare must still be heard
to its end, in SDL's disk-audio recording and through a real sound server
(PulseAudio of our own with a null sink at the game's format, recorded from
the sink's monitor with parecord). With every core kept busy, every tone of
the whole game must be exactly its length and pitch in the recording, as
TONE_CHECK finds against the headless game with the same standard output.
A sound server killed mid-game and started again is heard from the next
tune. And while the game waits for a key, the audio device rests."""

import argparse
import fcntl
import os
import re
import select
import signal
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Game, wait_for, workdir  # noqa: E402
import speaker_audio  # noqa: E402
import texts  # noqa: E402

FAREWELL = texts.FAREWELL
# The fanfare's last three tones as timer divisors, 18 ms each: a tail cut
# short loses them first.
FANFARE_END = [(1193181 // 3710, 18), (1193181 // 2162, 18)]
FANFARE_BEFORE = 1193181 // 2492
FANFARE_MS = 50 * 18


class Busy:
    """As many spinning processes as the machine has cores, each in a
    process group of its own (ended whole) and ended by timeout if the
    scenario could not end it. They stay in the test's session, so they
    compete with the game as a user's other programs do (a session of its
    own each would make the kernel share the machine between the sessions,
    the game's one among sixteen)."""

    def __enter__(self):
        self.procs = [subprocess.Popen(["timeout", "170", "sh", "-c", "while :; do :; done"],
                                       process_group=0)
                      for _ in range(os.cpu_count() or 1)]
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


class SoundServer:
    """PulseAudio with its socket in a folder of its own (runs side by side
    never meet) and one null sink at 48 kHz mono, whose monitor parecord
    records as raw samples. It runs as a desktop's does, in a session of
    its own (a service of its own) with its real-time and high-priority
    options, and its main thread real-time too where the test may (as
    root): that thread passes every request and every block between the
    game and the sink. A desktop's server, a service of its own, keeps its
    share of a busy machine; here, among the spinners of this test and of
    the tests beside it, an ordinary thread is woken too late for the
    game's 40 ms. The game makes its own audio thread real-time."""

    def __init__(self, folder):
        self.folder = folder
        self.socket = os.path.join(folder, "native")
        self.proc = None
        self.recorder = None
        self.recording = os.path.join(folder, "monitor.raw")

    def env(self, **extra):
        return dict(os.environ, PULSE_SERVER="unix:" + self.socket, **extra)

    def __enter__(self):
        self.start()
        return self

    def start(self):
        own = dict(XDG_RUNTIME_DIR=self.folder, HOME=self.folder)
        self.log = open(os.path.join(self.folder, "pulseaudio.log"), "ab")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--realtime=yes", "--high-priority=yes",
             f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1",
             "--load=module-null-sink sink_name=quill format=s16le rate=48000 channels=1"],
            env=self.env(**own), stdout=subprocess.DEVNULL, stderr=self.log,
            start_new_session=True)
        wait_for("the sound server", lambda: subprocess.run(
            ["pactl", "info"], env=self.env(), capture_output=True).returncode == 0, 10)
        try:  # once it has set its own priorities, which put this thread back
            os.sched_setscheduler(self.proc.pid, os.SCHED_RR, os.sched_param(5))
        except PermissionError:
            pass

    def kill(self):
        """The server dies as a crashed one does."""
        self.proc.kill()
        self.proc.wait(10)

    def record(self, name="monitor.raw"):
        self.recording = os.path.join(self.folder, name)
        self.recorder = subprocess.Popen(
            ["parecord", "--raw", "--device=quill.monitor", "--format=s16le", "--rate=48000",
             "--channels=1", "--latency-msec=10", self.recording], env=self.env())
        # The monitor gives silence from the start: once it arrives, nothing
        # the game plays is missed.
        wait_for("the recording to start", lambda: os.path.exists(self.recording)
                 and os.path.getsize(self.recording) > 0, 20)

    def stop_recording(self):
        time.sleep(0.5)  # what the sink still plays reaches the monitor
        self.recorder.send_signal(signal.SIGINT)
        self.recorder.wait(10)

    def __exit__(self, *exc):
        for proc in (self.recorder, self.proc):
            if proc and proc.poll() is None:
                proc.terminate()
                proc.wait(10)


class DiskRecorder:
    """What SDL's disk driver writes, kept whole: the driver truncates its
    file each time the device opens again after a rest, so the game writes
    into a FIFO instead, which this copies into one recording as it comes.
    Held open for reading and writing, the FIFO never blocks the driver's
    opening nor ends between openings; its buffer of a megabyte (11 s of
    sound) lets the copy fall behind on a busy machine."""

    def __init__(self, folder):
        self.fifo = os.path.join(folder, "speaker.fifo")
        self.recording = os.path.join(folder, "speaker.raw")
        os.mkfifo(self.fifo)
        self.fd = os.open(self.fifo, os.O_RDWR)
        try:
            fcntl.fcntl(self.fd, fcntl.F_SETPIPE_SZ, 1 << 20)
        except OSError:
            pass  # a smaller buffer where the system allows no more
        self.stopping = False
        self.thread = threading.Thread(target=self.copy, daemon=True)
        self.thread.start()

    def copy(self):
        with open(self.recording, "wb") as out:
            while True:
                ready, _, _ = select.select([self.fd], [], [], 0.2)
                if ready:
                    out.write(os.read(self.fd, 1 << 16))
                elif self.stopping:
                    return

    def stop(self):
        """Once the game has ended: the rest of what it wrote, then done."""
        self.stopping = True
        self.thread.join()
        os.close(self.fd)


class SoundGame(Game):
    """The game with its sound going where env says."""

    def __init__(self, binary, desktop, folder, *options, **env):
        self.desktop = desktop
        self.audio = os.path.join(folder, "speaker.raw")
        self.proc = subprocess.Popen(
            [binary, *options], cwd=folder, env=desktop.env(**env),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = self.err = None


def focus(game):
    """Gives the game's window the keyboard once it has settled (its first
    window is replaced as it goes full-screen)."""
    def focused():
        try:
            game.focus()
            return True
        except subprocess.CalledProcessError:
            return False
    wait_for("the game's window to take the keyboard", focused, 10, step=0.2)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def play_to_the_end(desktop, game, start=True):
    """A moment at the title, as a player reads it; two players, then keys
    (no q) typed until the game ends: someone wins."""
    if start:
        focus(game)
        time.sleep(1.5)
        desktop.key("2")
    deadline = time.monotonic() + 120
    while game.proc.poll() is None and time.monotonic() < deadline:
        desktop.xdotool("key", "--delay", "20", *["space"] * 10, check=False)
    status = game.finish()
    expect(status == 0, f"exit status {status}")
    expect(re.search(texts.pattern("win", rb"[12]") + re.escape(FAREWELL) + rb"$", game.out),
           f"standard output ends: {game.out[-120:]!r}")


def check_fanfare_heard(samples, where):
    """The last sound is the whole fanfare: at least its length, ending on its
    last two tones at their pitch, each exactly its length in samples."""
    found = speaker_audio.stretches(samples)
    expect(found, f"{where}: no sound")
    first, end = found[-1]
    expect(end - first >= FANFARE_MS * speaker_audio.RATE // 1000,
           f"{where}: the last sound lasts {end - first} samples")
    tone = 18 * speaker_audio.RATE // 1000
    tones = [(FANFARE_BEFORE, 18), *FANFARE_END]
    measured = speaker_audio.measure(samples, end - 3 * tone, end, tones)
    for (divisor, _), (hz, start, stop) in list(zip(tones, measured))[1:]:
        want = speaker_audio.TIMER_HZ / divisor
        expect(abs(hz - want) < 0.01 * want, f"{where}: a last tone of {hz:.1f} Hz, want {want:.1f}")
        expect(round(stop - start) == tone,
               f"{where}: a last tone of {stop - start:.1f} samples, want {tone}")
    print(f"{where}: the last {end - first} samples of sound end on the fanfare's last tones")


def scenario_fanfare_disk(args, desktop, folder):
    game = SoundGame(args.quillmarsh, desktop, folder, SDL_AUDIODRIVER="disk",
                     SDL_DISKAUDIOFILE=os.path.join(folder, "speaker.raw"))
    try:
        play_to_the_end(desktop, game)
    finally:
        game.kill()
    check_fanfare_heard(speaker_audio.read_samples(game.audio), "disk recording")


def scenario_fanfare_pulseaudio(args, desktop, folder):
    with SoundServer(folder) as server:
        server.record()
        game = SoundGame(args.quillmarsh, desktop, folder,
                         PULSE_SERVER="unix:" + server.socket)
        try:
            play_to_the_end(desktop, game)
        finally:
            game.kill()
        server.stop_recording()
        check_fanfare_heard(speaker_audio.read_samples(server.recording), "sink monitor")


def scenario_device_rests(args, desktop, folder):
    """At a roll prompt the disk recording stops growing once the chime has
    been followed by its second of silence (the device is closed), and the
    next chime, after the rest, is whole and exact."""
    audio = os.path.join(folder, "speaker.raw")
    game = SoundGame(args.quillmarsh, desktop, folder, SDL_AUDIODRIVER="disk",
                     SDL_DISKAUDIOFILE=audio)
    try:
        focus(game)
        desktop.key("2")
        time.sleep(0.5)
        desktop.key("space")
        wait_for("the recording to stop growing", lambda: resting(audio), 10)
        rested_at = os.path.getsize(audio)
        time.sleep(1.0)
        expect(os.path.getsize(audio) == rested_at, "the device renders while the game waits")
        desktop.key("Q")
        status = game.finish()
    finally:
        game.kill()
    expect(status == 0, f"exit status {status}")
    samples = speaker_audio.read_samples(audio)
    chimes = speaker_audio.stretches(samples)
    expect(len(chimes) == 1, f"sound stretches: {chimes}")
    speaker_audio.check_tones(samples, [(1193, 80), (596, 80), (298, 80)])
    print(f"resting after {rested_at // 2} samples at the roll prompt; the chime exact")


def heard(path):
    """True once the recording holds a whole sound and silence after it."""
    found = speaker_audio.stretches(speaker_audio.read_samples(path))
    return found and found[0][1] + 4800 < os.path.getsize(path) // 2


def resting(path, quiet=0.3):
    """True once the file has not grown for quiet seconds."""
    size = os.path.getsize(path) if os.path.exists(path) else -1
    time.sleep(quiet)
    return size > 0 and os.path.getsize(path) == size


def check_whole_game(args, game, recording, wall_from, key_wait=None, tunes=None):
    """Every tune of the game in the recording, each tone exactly its length
    and pitch (TONE_CHECK prints the worst error, in samples)."""
    stdout = os.path.join(os.path.dirname(recording), "game.stdout")
    with open(stdout, "wb") as f:
        f.write(game.out)
    command = [args.tone_check, recording, stdout, str(wall_from), str(int(time.time()) + 1), "2"]
    if key_wait is not None:
        command.append(str(key_wait))
    if tunes is not None:
        command.append(str(tunes))
    result = subprocess.run(command, capture_output=True, text=True)
    print(result.stdout, end="")
    expect(result.returncode == 0, f"the recording is not the game's sound: {result.stdout}")


def scenario_busy_disk(args, desktop, folder):
    """A whole game with keys typed ahead, every core busy: SDL's disk driver."""
    wall_from = int(time.time()) - 1
    recorder = DiskRecorder(folder)
    with Busy():
        game = SoundGame(args.quillmarsh, desktop, folder, SDL_AUDIODRIVER="disk",
                         SDL_DISKAUDIOFILE=recorder.fifo)
        try:
            play_to_the_end(desktop, game)
        finally:
            game.kill()
            recorder.stop()
    check_whole_game(args, game, recorder.recording, wall_from)


def scenario_busy_pulseaudio(args, desktop, folder):
    """A whole game with keys typed ahead, every core busy: PulseAudio."""
    wall_from = int(time.time()) - 1
    with SoundServer(folder) as server, Busy():
        server.record()
        game = SoundGame(args.quillmarsh, desktop, folder, PULSE_SERVER="unix:" + server.socket)
        try:
            play_to_the_end(desktop, game)
        finally:
            game.kill()
        server.stop_recording()
    check_whole_game(args, game, server.recording, wall_from)


def scenario_pulseaudio_restart(args, desktop, folder):
    """The first chime through a server that is then killed; a few turns
    played while none runs (silently, in time); a new server: the game is
    heard again from the next tune on, the first three whole and exact."""
    wall_from = int(time.time()) - 1
    with SoundServer(folder) as server:
        server.record("before.raw")
        game = SoundGame(args.quillmarsh, desktop, folder, PULSE_SERVER="unix:" + server.socket)
        try:
            focus(game)
            desktop.key("2")
            time.sleep(0.3)
            desktop.key("space")  # the instructions: the first turn's chime
            wait_for("the first chime", lambda: heard(server.recording), 20)
            server.stop_recording()
            server.kill()
            keys = 2
            for _ in range(6):  # turns without a sound server
                desktop.key("space")
                keys += 1
                time.sleep(0.4)
            expect(game.proc.poll() is None, "the game ended without its sound server")
            server.start()
            server.record("after.raw")
            time.sleep(1.5)  # longer than the game waits between tries
            play_to_the_end(desktop, game, start=False)
        finally:
            game.kill()
        server.stop_recording()
    before = speaker_audio.stretches(speaker_audio.read_samples(os.path.join(folder, "before.raw")))
    expect(before, "nothing heard before the server was killed")
    check_whole_game(args, game, server.recording, wall_from, key_wait=keys, tunes=3)


SCENARIOS = {
    "busy_disk": scenario_busy_disk,
    "busy_pulseaudio": scenario_busy_pulseaudio,
    "pulseaudio_restart": scenario_pulseaudio_restart,
    "fanfare_disk": scenario_fanfare_disk,
    "fanfare_pulseaudio": scenario_fanfare_pulseaudio,
    "device_rests": scenario_device_rests,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=SCENARIOS)
    parser.add_argument("quillmarsh")
    parser.add_argument("tone_check")
    args = parser.parse_args()
    with workdir() as folder, Desktop(folder) as desktop:
        SCENARIOS[args.scenario](args, desktop, folder)
    print(f"{args.scenario}: passed")


if __name__ == "__main__":
    main()
