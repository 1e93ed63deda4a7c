#!/usr/bin/env python3
"""desktop_tone_lengths.py [BUILD_DIR [GAMES]]: how exactly the desktop game
sounds whole games. Each game is played under Xvfb and openbox by keys typed
ahead (two players, then spaces until someone wins, as audio_e2e.py does),
its sound recorded from SDL's disk driver and from a PulseAudio server of
our own, on a quiet machine and with one spinning process a core for the
game only; tests/e2e_desktop/tone_check compares each recording sample for
sample with the headless game of the same standard output. Prints, for each
output and load, the games, tunes and tones checked and the worst
tone-length error in samples at 48 kHz (tone_check stops at a game's first
error: the shift it finds there). GAMES (default 5) games each."""

import os
import re
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build"))
GAMES = int(sys.argv[2]) if len(sys.argv) > 2 else 5
os.environ.setdefault("QUILL_GAME_TEXTS", os.path.join(build, "tools", "game_texts"))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e_desktop"))

import audio_e2e  # noqa: E402
from desktop import Desktop, workdir  # noqa: E402

QUILLMARSH = os.path.join(build, "quillmarsh")
TONE_CHECK = os.path.join(build, "tests", "e2e_desktop", "tone_check")


def through_disk(desktop, folder):
    recorder = audio_e2e.DiskRecorder(folder)
    game = audio_e2e.SoundGame(QUILLMARSH, desktop, folder, SDL_AUDIODRIVER="disk",
                               SDL_DISKAUDIOFILE=recorder.fifo)
    try:
        audio_e2e.play_to_the_end(desktop, game)
    finally:
        game.kill()
        recorder.stop()
    return game, recorder.recording


def through_pulseaudio(desktop, folder):
    with audio_e2e.SoundServer(folder) as server:
        server.record()
        game = audio_e2e.SoundGame(QUILLMARSH, desktop, folder,
                                   PULSE_SERVER="unix:" + server.socket)
        try:
            audio_e2e.play_to_the_end(desktop, game)
        finally:
            game.kill()
        server.stop_recording()
    return game, server.recording


def one_game(output, busy):
    """(tunes, tones, error in samples or None where the wave was lost)."""
    with workdir() as folder, Desktop(folder) as desktop:
        wall_from = int(time.time()) - 1
        if busy:
            with audio_e2e.Busy():
                game, recording = output(desktop, folder)
        else:
            game, recording = output(desktop, folder)
        stdout = os.path.join(folder, "game.stdout")
        with open(stdout, "wb") as f:
            f.write(game.out)
        done = subprocess.run([TONE_CHECK, recording, stdout, str(wall_from),
                               str(int(time.time()) + 1), "2"], capture_output=True, text=True)
    found = re.search(r"(\d+) tunes, (\d+) tones and rests", done.stdout)
    if done.returncode == 0 and found:
        return int(found[1]), int(found[2]), 0
    shift = re.search(r"tune (\d+) of \d+ .* ([+-]\d+) samples", done.stdout)
    print(f"    {done.stdout.strip()}")
    if shift:
        return int(shift[1]), 0, abs(int(shift[2]))
    return 0, 0, None


def main():
    for name, output in (("SDL's disk driver", through_disk),
                         ("PulseAudio", through_pulseaudio)):
        for busy in (False, True):
            results = [one_game(output, busy) for _ in range(GAMES)]
            tunes = sum(r[0] for r in results)
            tones = sum(r[1] for r in results)
            errors = [r[2] for r in results]
            worst = "lost" if None in errors else f"{max(errors)} samples"
            failed = sum(1 for e in errors if e != 0)
            load = "every core busy" if busy else "quiet"
            print(f"{name}, {load}: {GAMES} games, {tunes} tunes, {tones} tones and rests; "
                  f"worst tone-length error {worst} ({failed} games with an error)")


if __name__ == "__main__":
    main()
