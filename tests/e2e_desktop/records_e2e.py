#!/usr/bin/env python3
"""End-to-end runs of the desktop game's journal under Xvfb and openbox.

usage: records_e2e.py SCENARIO QUILLMARSH HEADLESS_SCREEN [--golden TOOL --tone-check TOOL]

resume_after_kill: a game killed with SIGKILL mid-turn comes back with
--resume on exactly the screen it showed, and plays on from there: the
screens are the headless game's (seeded as the journal says), standard
output goes on without repeating, and its record ends in finished/.
nothing_to_resume: --resume with no journal says so and starts at the title.
typed_ahead_kill: spaces typed faster than the game answers them, the game
killed with SIGKILL while it runs on them, at three moments: resumed and
played on with the same keys, its standard output joins what the killed
game wrote with nothing written twice (the headless game's output).
resume_then_quit: a game killed at its first roll, resumed and ended at
once with q: its finished record watches to its farewell.
replay_refused_partway: --replay of a record this build plays differently
(its screen's digest changed) or that goes on after the q that ends the
game ends with status 1 where it parts, saying so; no new game starts.
shared_links: --replay of a shared link with what copying brings around it
(CR LF, a tab, a full stop, angle brackets, words after it) and of a text
record with CR LF line ends: each is watched.
finished_keeps_last_ended: a game interrupted, 20 others finished after it,
then it resumed and ended: finished/ keeps it, the 20 games that ended last.
full_disk: a journal write that fails (the file-size limit) is told and the
next one tried: once writes succeed again the game killed resumes where it
stood; a game ended by q while its journal cannot be written leaves no
journal to resume.
replay_golden: --replay of a golden game's record (golden record) plays it
to its farewell through a sound server of the test's own: standard output
byte for byte the golden one, and its sound the golden speaker timeline,
stretch by stretch (a watched game pauses at every key wait, so the audio
device rests between tunes): each tone at its pitch and exactly its length."""


import glob
import os
import re
import resource
import signal
import subprocess
import sys
import time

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

    def headless_output(self, keys):
        """The headless game's standard output until its first key wait
        after keys."""
        path = os.path.join(self.tmp, "headless.stdout")
        subprocess.run([self.args.headless, os.devnull, keys, self.seconds, path], check=True)
        with open(path, "rb") as f:
            return f.read()


class Started(Game):
    """The game with its environment changed (unset: names removed; more:
    names set), its journals in state; with drop_caps, as root without the
    right to read and write past file modes, as an ordinary user is."""

    def __init__(self, binary, desktop, workdir, *options, state=None, unset=(), drop_caps=False,
                 cwd=None, preexec_fn=None, **more):
        self.desktop = desktop
        env = desktop.env(SDL_AUDIODRIVER="dummy", **more)
        if state:
            env["XDG_STATE_HOME"] = state
        for name in unset:
            env.pop(name, None)
        command = [binary, *options]
        if drop_caps:
            command = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--", *command]
        self.proc = subprocess.Popen(command, cwd=cwd or workdir, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     preexec_fn=preexec_fn)
        self.out = self.err = None

    def kill(self):
        """SIGKILL; what it had written stays readable."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
        if self.out is None:
            self.out, self.err = self.proc.communicate()


def journals(tmp, which):
    return sorted(glob.glob(os.path.join(tmp, "quillmarsh", which, "*.record")))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def codes_in(record):
    """How many key codes a record's text holds."""
    return sum(len(line.split()) - 3 for line in record.decode().splitlines()
               if line.startswith("wait "))


SEEDED = rb"^seed \d+$"


def journal_with(tmp, pattern, timeout=10):
    """The one unfinished journal once a line of its text matches pattern."""
    def found():
        paths = journals(tmp, "unfinished")
        return paths and re.search(pattern, read(paths[0]), re.M) and paths[0]
    return wait_for(f"a journal with a line {pattern!r}", found, timeout)


def to_first_roll(run, desktop, game, state=None, name="roll-prompt"):
    """A game of two from its title to its first roll's prompt; with state,
    the journal there once it names the dice's seed, which the headless
    pictures then take."""
    run.expect_screen(desktop, "title", "")
    game.focus()
    desktop.key("2", "space")
    journal = journal_with(state, SEEDED) if state else None
    if journal:
        run.seconds = seed_of(journal)
    run.expect_screen(desktop, name, "2 ")
    return journal


def finished_game(run, desktop, tmp):
    """The finished record of a game of two ended by q at its first roll."""
    with Started(run.args.quillmarsh, desktop, tmp, state=tmp) as game:
        to_first_roll(run, desktop, game)
        desktop.key("q")
        e2e.expect(game.finish() == 0, f"exit status {game.proc.returncode}")
    [finished] = journals(tmp, "finished")
    return read(finished)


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


def scenario_typed_ahead_kill(run, desktop, tmp):
    for trial, after in enumerate((0.3, 0.7, 1.2)):
        state = os.path.join(tmp, f"trial{trial}")
        with Started(run.args.quillmarsh, desktop, tmp, state=state) as game:
            journal = to_first_roll(run, desktop, game, state, f"roll-prompt-{trial}")
            typing = subprocess.Popen(["xdotool", "key", "--delay", "20", *["space"] * 20],
                                      env=desktop.env())
            time.sleep(after)
            game.kill()
            typing.wait()
            written = game.out
        read_spaces = codes_in(read(journal)) - 2
        print(f"killed {after} s into the spaces: {len(written)} bytes written, "
              f"{read_spaces} spaces journalled")
        with Started(run.args.quillmarsh, desktop, tmp, "--resume", state=state) as resumed:
            more = 4
            keys = "2 " + " " * (read_spaces + more)
            resumed.focus()
            desktop.key(*["space"] * more)
            run.expect_screen(desktop, f"played-on-{trial}", keys)
            desktop.key("q")
            e2e.expect(resumed.finish() == 0, f"exit status {resumed.proc.returncode}")
        whole = run.headless_output(keys)
        again = resumed.out[:len(resumed.out) - len(e2e.FAREWELL)]
        e2e.expect(resumed.out.endswith(e2e.FAREWELL), f"no farewell: {resumed.out!r}")
        e2e.expect(whole.startswith(written), "the killed game wrote what the game does not")
        e2e.expect(whole.endswith(again), "the resumed game wrote what the game does not")
        e2e.expect(len(written) + len(again) <= len(whole),
                   f"written again after the resume: {len(written) + len(again) - len(whole)} bytes "
                   f"({again[:len(written) + len(again) - len(whole)]!r})")


def scenario_resume_then_quit(run, desktop, tmp):
    with Started(run.args.quillmarsh, desktop, tmp, state=tmp) as game:
        to_first_roll(run, desktop, game, tmp)
        game.kill()
    with Started(run.args.quillmarsh, desktop, tmp, "--resume", state=tmp) as resumed:
        run.expect_screen(desktop, "resumed", "2 ")
        resumed.focus()
        desktop.key("q")
        e2e.expect(resumed.finish() == 0, f"exit status {resumed.proc.returncode}")
    [finished] = journals(tmp, "finished")
    with Started(run.args.quillmarsh, desktop, tmp, "--replay", finished, state=tmp) as watched:
        status = watched.finish(timeout=30)
    e2e.expect(status == 0 and watched.out.endswith(e2e.FAREWELL),
               f"watching the finished record: status {status}, {watched.err!r}")


def scenario_replay_refused_partway(run, desktop, tmp):
    finished = finished_game(run, desktop, tmp)
    digest = re.search(rb"^screen ([0-9a-f]+)$", finished, re.M).group(1)
    changed = finished.replace(digest, digest[:-1] + (b"0" if digest[-1:] != b"0" else b"1"))
    past_q = finished.replace(b"\nscreen ", b"\nwait move 1 32\nscreen ")
    for name, record, words in (("another-screen", changed, b"the screen differs"),
                                ("past-q", past_q, b"the game ends, and the record goes on")):
        path = os.path.join(tmp, name + ".record")
        write(path, record)
        with Started(run.args.quillmarsh, desktop, tmp, "--replay", path, state=tmp) as watched:
            status = watched.finish(timeout=30)
        e2e.expect(status == 1, f"{name}: exit status {status}")
        e2e.expect(words in watched.err and path.encode() in watched.err,
                   f"{name}: standard error: {watched.err!r}")


def scenario_shared_links(run, desktop, tmp):
    fixture = os.path.join(GOLDEN, "w0_p2.txt")
    link = subprocess.run([run.args.golden, "link", fixture], check=True,
                          capture_output=True).stdout.strip()
    text = subprocess.run([run.args.golden, "record", fixture], check=True,
                          capture_output=True).stdout
    address = b"https://quillmarsh.example/play/#replay=" + link
    files = {
        "crlf-link": link + b"\r\n",
        "tab": link + b"\t\n",
        "full-stop": address + b".\r\n",
        "angle-brackets": b"<" + address + b">\r\n",
        "words-after": address + b" - watch this!\n",
        "crlf-text": text.replace(b"\n", b"\r\n"),
    }
    for name, data in files.items():
        path = os.path.join(tmp, name)
        write(path, data)
        with Started(run.args.quillmarsh, desktop, tmp, "--replay", path, state=tmp) as watched:
            watched.focus()
            desktop.key("Escape")
            status = watched.finish()
        e2e.expect(status == 0 and b"quillmarsh:" not in watched.err,
                   f"{name}: status {status}, standard error {watched.err!r}")


def scenario_finished_keeps_last_ended(run, desktop, tmp):
    with Started(run.args.quillmarsh, desktop, tmp, state=tmp) as game:
        to_first_roll(run, desktop, game, tmp)
        game.kill()
    [interrupted] = journals(tmp, "unfinished")
    # 20 games started after it and ended before it is taken up again.
    ended = time.time() - 3600
    for k in range(kept := 20):
        path = os.path.join(tmp, "quillmarsh", "finished", f"20991231T0000{k:02d}Z-{k + 2}.record")
        write(path, read(interrupted))
        os.utime(path, (ended + k, ended + k))
    with Started(run.args.quillmarsh, desktop, tmp, "--resume", state=tmp) as resumed:
        run.expect_screen(desktop, "resumed", "2 ")
        resumed.focus()
        desktop.key("q")
        e2e.expect(resumed.finish() == 0, f"exit status {resumed.proc.returncode}")
    finished = [os.path.basename(p) for p in journals(tmp, "finished")]
    e2e.expect(len(finished) == kept and os.path.basename(interrupted) in finished
               and "20991231T000000Z-2.record" not in finished, f"finished/ keeps {finished}")


def lower_file_size(pid, limit):
    resource.prlimit(pid, resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))


def ignore_file_size_signal():
    # A write past the limit fails (EFBIG) instead of ending the process.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def rolled_while_writes_fail(run, desktop, tmp, state):
    """A game at its first roll's report, rolled once no journal longer than
    the one then on disk can be written; the game, still running."""
    game = Started(run.args.quillmarsh, desktop, tmp, state=state,
                   preexec_fn=ignore_file_size_signal)
    try:
        journal = to_first_roll(run, desktop, game, state)
        lower_file_size(game.proc.pid, len(read(journal)))
        desktop.key("r")
        run.expect_screen(desktop, "roll-report", "2 r")
    except BaseException:
        game.close()
        raise
    return game


def scenario_full_disk(run, desktop, tmp):
    state = os.path.join(tmp, "played-on")
    with rolled_while_writes_fail(run, desktop, tmp, state) as game:
        lower_file_size(game.proc.pid, resource.RLIM_INFINITY)
        desktop.key("m")
        journal_with(state, rb"^wait move 1 109$")
        run.expect_screen(desktop, "next-prompt", "2 rm")
        before = desktop.screenshot()
        game.kill()
    e2e.expect(b"File too large" in game.err and b"the journal is written again" in game.err,
               f"standard error: {game.err!r}")
    with Started(run.args.quillmarsh, desktop, tmp, "--resume", state=state) as resumed:
        wait_for("the screen the game was killed on", lambda: desktop.screenshot() == before, 20)
        resumed.focus()
        desktop.key("alt+F4")
        resumed.finish()

    state = os.path.join(tmp, "quit")
    with rolled_while_writes_fail(run, desktop, tmp, state) as game:
        desktop.key("q")
        e2e.expect(game.finish() == 0, f"exit status {game.proc.returncode}")
    e2e.expect(journals(state, "unfinished") == [],
               f"a journal left to resume: {journals(state, 'unfinished')}")
    e2e.expect(b"is not kept in finished/" in game.err, f"standard error: {game.err!r}")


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
    "typed_ahead_kill": scenario_typed_ahead_kill,
    "resume_then_quit": scenario_resume_then_quit,
    "replay_refused_partway": scenario_replay_refused_partway,
    "shared_links": scenario_shared_links,
    "finished_keeps_last_ended": scenario_finished_keeps_last_ended,
    "full_disk": scenario_full_disk,
    "replay_golden": scenario_replay_golden,
}


def main():
    args = e2e.scenario_arguments(SCENARIOS, "--golden", "--tone-check")
    with workdir() as tmp, Desktop(tmp, "640x480x24") as desktop:
        SCENARIOS[args.scenario](Run(args, tmp), desktop, tmp)
    print(f"{args.scenario}: passed")


if __name__ == "__main__":
    main()
