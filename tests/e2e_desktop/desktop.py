"""A throw-away X desktop for driving build/quillmarsh as a player would:
Xvfb with openbox, keys through XTest (xdotool), screenshots through xwd,
and the game's sound through SDL's disk audio driver."""

import os
import signal
import subprocess
import sys
import tempfile
import time

SCREEN = "640x480x24"


def run_tool(command, data=None):
    """A tool's standard output; its standard error in the failure."""
    done = subprocess.run(command, input=data, capture_output=True)
    if done.returncode != 0:
        raise AssertionError(f"{command[0]} failed ({done.returncode}): "
                             f"{done.stderr.decode(errors='replace').strip()}")
    return done.stdout


def wait_for(what, test, timeout, step=0.05):
    """Calls test until it gives something true; fails after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        got = test()
        if got:
            return got
        if time.monotonic() > end:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(step)


def waiting_without_timeout(pid):
    """Whether the program's main thread is blocked in poll with no time
    limit (poll's timeout -1, or ppoll's null timeout)."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            fields = f.read().split()
    except OSError:
        return False
    if not fields or fields[0] not in ("7", "271"):
        return False
    timeout = int(fields[3], 16)
    return timeout in (0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF) if fields[0] == "7" else timeout == 0


def read_ppm(data):
    """(width, height, RGB bytes) of a binary PPM with maxval 255."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"not an 8-bit binary PPM: {fields[0]} {fields[3]}")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    return width, height, pixels


def crop(picture, x, y, width, height):
    full_width, _, pixels = picture
    rows = (pixels[((y + row) * full_width + x) * 3:((y + row) * full_width + x + width) * 3]
            for row in range(height))
    return width, height, b"".join(rows)


def find(shot, want):
    """The part of a screenshot where a smaller picture's top row first
    appears, as large as the picture (None when it is nowhere)."""
    full_width, full_height, pixels = shot
    width, height, wanted = want
    top = wanted[:width * 3]
    for y in range(full_height - height + 1):
        row = pixels[y * full_width * 3:(y + 1) * full_width * 3]
        x = row.find(top)
        while x >= 0 and x % 3:
            x = row.find(top, x + 1)
        if x >= 0:
            return crop(shot, x // 3, y, width, height)
    return None

def png_pixels(path):
    """The RGB pixels of a PNG file, through netpbm."""
    return read_ppm(subprocess.run(["pngtopnm", path], check=True, capture_output=True).stdout)


class Desktop:
    """Xvfb on a free display number with openbox managing its windows (or,
    with window_manager=False, a bare X server as a kiosk runs it)."""

    def __init__(self, workdir, screen=SCREEN, window_manager=True):
        self.workdir = workdir
        self.screen = screen
        self.window_manager = window_manager
        self.xvfb = None
        self.wm = None
        self.display = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number
        # At the first key sent through XTest the server's core keyboard
        # takes on the XTest device's keymap and tells every client that
        # the keyboard changed. Openbox then drops all its key bindings and
        # grabs them again one round trip at a time; on a busy machine a
        # shortcut typed meanwhile (Alt+F4) reaches the focused game as
        # plain keys. One key now, before any client is there, makes that
        # change once and for all.
        self.xdotool("key", "shift")
        if not self.window_manager:
            return self
        ready = os.path.join(self.workdir, "openbox-ready")
        if os.path.exists(ready):  # left by an earlier desktop in the same folder
            os.remove(ready)
        self.wm = subprocess.Popen(
            ["openbox", "--config-file", "/etc/xdg/openbox/rc.xml", "--sm-disable",
             "--startup", f"touch {ready}"],
            env=self.env(XDG_CONFIG_HOME=self.workdir),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("openbox", lambda: os.path.exists(ready), 10)
        return self

    def __exit__(self, *exc):
        for proc in (self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    def env(self, **extra):
        # The game's journals go in the test's own folder.
        env = dict(os.environ, DISPLAY=self.display, XDG_STATE_HOME=self.workdir)
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            env.pop(name, None)
        env.update(extra)
        return env

    def screenshot(self):
        """(width, height, RGB bytes) of the whole screen."""
        # xwd looks at every window; one destroyed meanwhile (the game's
        # first window, replaced as it goes full-screen) fails the shot.
        for attempt in range(10):
            try:
                xwd = run_tool(["xwd", "-root", "-silent", "-display", self.display])
                break
            except AssertionError:
                if attempt == 9:
                    raise
                time.sleep(0.05)
        ppm = subprocess.run(["xwdtopnm"], input=xwd, check=True, capture_output=True).stdout
        # xwdtopnm writes 16 bits a channel for some visuals.
        ppm = subprocess.run(["pamdepth", "255"], input=ppm, check=True,
                             capture_output=True).stdout
        return read_ppm(ppm)

    def size(self, window):
        """width, height of a window (xdotool's position of a framed window
        is off by its frame, so pictures are found by their content)."""
        shell = self.xdotool("getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in shell.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env(), check=check,
                              capture_output=True, text=True)

    def windows(self, name):
        """Ids of the visible windows whose name matches the pattern."""
        return self.xdotool("search", "--onlyvisible", "--name", name, check=False).stdout.split()

    def key(self, *keys):
        self.xdotool("key", "--delay", "30", *keys)


class Game:
    """build/quillmarsh on a desktop, its standard output a pipe and its
    sound a raw file of signed 16-bit mono samples at 48 kHz. As a context
    manager, the game is closed at the end of the block, passed or failed."""

    def __init__(self, binary, desktop, workdir, *options, stdout=subprocess.PIPE, **popen):
        self.desktop = desktop
        self.audio = os.path.join(workdir, "speaker.raw")
        self.proc = subprocess.Popen(
            [binary, *options], cwd=workdir,
            env=desktop.env(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio),
            stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE, **popen)
        self.out = self.err = None

    def focus(self):
        """Finds the game's window once it is up and gives it the keyboard."""
        found = wait_for("the game's window", lambda: self.desktop.windows("^Quillmarsh Race$"), 10)
        window = found[-1]
        if self.desktop.xdotool("windowactivate", "--sync", window, check=False).returncode != 0:
            self.desktop.xdotool("windowfocus", "--sync", window)
        return window

    def signal(self, number):
        self.proc.send_signal(number)

    def finish(self, timeout=10):
        """Waits for the end; gives the exit status."""
        try:
            self.out, self.err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.out, self.err = self.proc.communicate()
            raise AssertionError(f"the game did not end within {timeout} s")
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.communicate()

    def close(self):
        """Ends the game if it still runs and shows what it wrote on stderr:
        the end of every scenario, passed or failed."""
        self.kill()
        if self.err:
            sys.stderr.write(self.err.decode(errors="replace"))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def workdir():
    return tempfile.TemporaryDirectory(prefix="quill-e2e-")
