#!/usr/bin/env python3
"""End-to-end runs of the desktop game's journal under Xvfb and openbox.

usage: records_e2e.py SCENARIO QUILLMARSH HEADLESS_SCREEN [--golden TOOL --tone-check TOOL]

resume_after_kill: a game killed with SIGKILL mid-turn comes back with
--resume on exactly the screen it showed, and plays on from there: the
screens are the headless game's (seeded as the journal says), standard
output goes on without repeating, and its record ends in finished/.
nothing_to_resume: --resume with no journal says so and starts at the title.
replay_golden: --replay of a golden game's record (golden record) plays it
to its farewell through a sound server of the test's own: standard output
byte for byte the golden one, and its sound the golden speaker timeline,
stretch by stretch (a watched game pauses at every key wait, so the audio
device rests between tunes): each tone at its pitch and exactly its length."""

import glob
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Game, png_pixels, wait_for, workdir  # noqa: E402
import audio_e2e  # noqa: E402
import e2e  # noqa: E402
import texts  # noqa: E402
import speaker_audio  # noqa: E402

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game", "golden")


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
    with Game(run.args.quillmarsh, desktop, tmp) as game:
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
        game.kill()
    e2e.expect(journals(tmp, "unfinished") == found, f"journals: {journals(tmp, 'unfinished')}")

    with Game(run.args.quillmarsh, desktop, tmp, "--resume") as resumed:
        run.expect_screen(desktop, "resumed-roll-report", "2 r")
        e2e.expect(desktop.screenshot() == before, "the resumed screen differs from the one killed")
        resumed.focus()
        desktop.key("m")
        run.expect_screen(desktop, "resumed-next-prompt", "2 rm")
        desktop.key("q")
        status = resumed.finish()
    e2e.expect(status == 0, f"exit status {status}")
    # Standard output goes on from the resume point: the one message after
    # the move (the next roll prompt, a short-cut or the card prompt, as the
    # dice fell), then the farewell; the roll report before it is not again.
    want = rb"[^\r]+ \r" + re.escape(e2e.FAREWELL)
    e2e.expect(re.fullmatch(want, resumed.out) and not re.search(texts.pattern("roll_report"), resumed.out),
               f"standard output: {resumed.out!r}")
    e2e.expect(journals(tmp, "unfinished") == [], f"left unfinished: {journals(tmp, 'unfinished')}")
    finished = journals(tmp, "finished")
    e2e.expect(len(finished) == 1 and os.path.basename(finished[0]) == os.path.basename(found[0]),
               f"finished: {finished}")


def scenario_nothing_to_resume(run, desktop, tmp):
    with Game(run.args.quillmarsh, desktop, tmp, "--resume") as game:
        run.expect_screen(desktop, "title", "")
        game.focus()
        desktop.key("alt+F4")
        status = game.finish()
    e2e.expect(status == 0, f"exit status {status}")
    e2e.expect(b"no unfinished game to resume" in game.err, f"standard error: {game.err!r}")


def golden_sounds(name):
    """The golden game's sound as stretches of tones, [(divisor, ms), ...]:
    its speaker timeline parted at every silence."""
    sounds, current = [], []
    with open(os.path.join(GOLDEN, name + ".txt")) as f:
        for line in f:
            tone = re.fullmatch(r"\d+ (\d+) tone [\d.]+ Hz \(divisor (\d+)\)\n", line)
            if tone:
                current.append((int(tone.group(2)), int(tone.group(1))))
            elif re.fullmatch(r"\d+ \d+ off\n", line) and current:
                sounds.append(current)
                current = []
    return sounds + ([current] if current else [])


def check_timeline(samples, sounds):
    """The recording holds the golden sounds, one stretch each, each as long
    as its tones (the tones themselves: TONE_CHECK)."""
    found = speaker_audio.stretches(samples)
    lengths = [round((end - first) / 48) for first, end in found]
    want = [sum(ms for _, ms in tones) for tones in sounds]
    e2e.expect(len(found) == len(sounds) and all(abs(a - b) <= 1 for a, b in zip(lengths, want)),
               f"{len(found)} stretches of sound, want {len(sounds)}: {lengths} ms, want {want} ms")
    print(f"{len(found)} sounds, {sum(map(len, sounds))} tones, each stretch its length")


def scenario_replay_golden(run, desktop, tmp):
    name = "w1234567890_p2"
    record = os.path.join(tmp, "game.record")
    with open(record, "wb") as f:
        f.write(subprocess.run([run.args.golden, "record", os.path.join(GOLDEN, name + ".txt")],
                               check=True, capture_output=True).stdout)
    with audio_e2e.SoundServer(tmp) as server:
        server.record()
        with audio_e2e.SoundGame(run.args.quillmarsh, desktop, tmp, "--replay", record,
                                 PULSE_SERVER="unix:" + server.socket) as game:
            status = game.finish(timeout=150)
        server.stop_recording()
    e2e.expect(status == 0, f"exit status {status}")
    with open(os.path.join(GOLDEN, name + ".stdout"), "rb") as f:
        e2e.expect(game.out == f.read(), f"standard output differs from {name}.stdout")
    check_timeline(speaker_audio.read_samples(server.recording), golden_sounds(name))
    out = os.path.join(tmp, "game.stdout")
    with open(out, "wb") as f:
        f.write(game.out)
    seed = 1234567890
    result = subprocess.run([run.args.tone_check, server.recording, out, str(seed), str(seed + 1), "2"],
                            capture_output=True, text=True)
    print(result.stdout, end="")
    e2e.expect(result.returncode == 0, f"the replay's sound is not the golden game's: {result.stdout}")
    e2e.expect(journals(tmp, "unfinished") == [] and journals(tmp, "finished") == [],
               "watching a game kept a journal")


SCENARIOS = {
    "resume_after_kill": scenario_resume_after_kill,
    "nothing_to_resume": scenario_nothing_to_resume,
    "replay_golden": scenario_replay_golden,
}


def main():
    args = e2e.scenario_arguments(SCENARIOS, "--golden", "--tone-check")
    with workdir() as tmp, Desktop(tmp, "640x480x24") as desktop:
        SCENARIOS[args.scenario](Run(args, tmp), desktop, tmp)
    print(f"{args.scenario}: passed")


if __name__ == "__main__":
    main()
