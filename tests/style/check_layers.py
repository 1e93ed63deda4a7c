#!/usr/bin/env python3
"""Fails when a file includes a header its layer may not see (HACKING.md,
"Layers and what each may include"). Both forms count: a name that is a file
of this repository is one of ours, whichever quotes it is written in; any
other name is a library's, and each layer lists the libraries it may use:
- the game (game/, board/, screens/) sees only the platform's API,
  platform/pc.h, and the standard library;
- graphics and fonts see each other and platform/pc.h, never the services,
  the speaker or a backend;
- the services and the speaker see graphics, fonts, the seam and their own
  headers;
- a backend sees the seam, the screen it presents, the speaker library it
  plays and its own files; SDL only in the SDL backend (with Boost.Beast,
  OpenSSL and nlohmann-json for its online rooms), emscripten only in the
  web backend; the headless backend also the test readings;
- game/key_waits.h (the key waits' kinds and texts) includes only the
  standard library, and every layer may include it;
- the record (platform/record/: a game's record and SHA-256) includes only
  the standard library and the key waits; the services (which keep the
  journal), every backend (which stores it) and the layers above the
  platform may include it, the game and the graphics may not;
- nothing outside tests/ includes a file under tests/.
On success it lists how many includes run from each layer to each other
one, so that a dependency running the wrong way shows at a glance."""
import re
import subprocess
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)

# The C++ standard library, C++20.
STANDARD = set("""
algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
climits clocale cmath compare complex concepts condition_variable csignal cstdarg cstddef cstdint
cstdio cstdlib cstring ctime cwchar deque exception filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator limits list locale
map memory mutex new numbers numeric optional ostream queue random ranges ratio regex set
source_location span sstream stack stdexcept stop_token streambuf string string_view system_error
thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility variant vector
""".split())

# Libraries by the start of their headers' names.
LIBRARIES = {
    "sdl": ("SDL.h", "SDL_", "SDL2/"),
    "x11": ("X11/",),
    "pulse": ("pulse/",),
    "udev": ("libudev.h",),
    "emscripten": ("emscripten.h", "emscripten/"),
    "posix": ("unistd.h", "signal.h", "sys/", "fcntl.h", "poll.h", "sched.h", "arpa/", "netinet/",
              "dlfcn.h"),
    "png": ("png.h",),
    "openssl": ("openssl/",),
    "benchmark": ("benchmark/",),
    "gtest": ("gtest/", "gmock/"),
    "boost": ("boost/",),
    "json": ("nlohmann/",),
    "hiredis": ("hiredis/",),
    "glibc": ("malloc.h",),
}

GAME = ("game/", "board/", "screens/")
KEY_WAITS = "game/key_waits.h"
RECORD = "platform/record/"


def layer_of(path):
    """The layer's name, its own headers (prefixes), the other project
    headers it may include (exact names or prefixes ending in /), and the
    libraries it may use."""
    if path == KEY_WAITS:
        return "key waits", (), (), ()
    if path.startswith(RECORD):
        return "record", (RECORD,), (), ()
    if path.startswith(GAME):
        return "game", GAME, ("platform/pc.h",), ()
    if path.startswith(("platform/graphics/", "platform/fonts/")):
        return "graphics", ("platform/graphics/", "platform/fonts/"), ("platform/pc.h",), ()
    if path.startswith(("platform/services/", "platform/speaker/")):
        name = "speaker" if path.startswith("platform/speaker/") else "services"
        return name, ("platform/services/", "platform/speaker/"), (
            "platform/graphics/", "platform/fonts/", "platform/pc.h", "platform/backend.h",
            "platform/testing.h", RECORD), ()
    if path.startswith("platform/backends/"):
        own = "/".join(path.split("/")[:3]) + "/"
        name = own.split("/")[2]
        seam = ("platform/backend.h", "platform/graphics/screen.h", "platform/speaker/", RECORD)
        libraries = {"sdl": ("sdl", "x11", "pulse", "udev", "png", "posix", "boost", "openssl",
                             "json"), "web": ("emscripten",),
                     "headless": ("png",)}.get(name, ())
        extra = ("platform/testing.h",) if name == "headless" else ()
        return f"{name} backend", (own,), seam + extra, libraries
    if path.startswith("platform/"):  # pc.h, backend.h, testing.h: the API and the seam
        return "platform", (), ("platform/graphics/screen.h",), ()
    if path.startswith("replay/"):
        return "replay", ("replay/",), ("game/", "board/", "screens/", "platform/"), ()
    if path.startswith("tools/"):
        return "tools", ("tools/",), ("game/", "board/", "screens/", "platform/", "replay/"), ("png",)
    if path.startswith("bench/"):
        return "bench", ("bench/",), ("game/", "board/", "screens/", "platform/", "replay/",
                                      "server/"), ("benchmark", "boost", "json", "posix")
    if path.startswith("server/"):
        return "server", ("server/",), ("game/", "board/", "screens/", "platform/", "replay/"), (
            "boost", "json", "openssl", "posix", "hiredis", "glibc")
    if path.startswith("tests/e2e_desktop/"):  # the SDL backend's own tests
        return "tests", ("",), (), ("gtest", "png", "sdl", "posix", "json")
    if path.startswith("tests/"):
        return "tests", ("",), (), ("gtest", "png", "posix", "boost", "json", "openssl")
    return "other", ("",), (), ()


def allowed(path, header, ours):
    """None when path may include header, else why not."""
    layer, own, others, libraries = layer_of(path)
    if ours:
        if header.startswith("tests/") and not path.startswith("tests/"):
            return "files under tests/ are the tests' own"
        if header == KEY_WAITS or header.startswith(own):
            return None
        if any(header == o or (o.endswith("/") and header.startswith(o)) for o in others):
            return None
        return f"the {layer} layer may not include the project's {header}"
    if header in STANDARD:
        return None
    for library, prefixes in LIBRARIES.items():
        if header.startswith(prefixes):
            if library in libraries:
                return None
            return f"the {layer} layer may not use {library} ({header})"
    return f"{header} is on no layer's allow-list"


def between_layers(crossings):
    """The count of includes from each layer to each other one, a line each."""
    lines = [f"  {a} -> {b}: {n}" for (a, b), n in sorted(crossings.items())]
    return "includes between layers:\n" + "\n".join(lines)


def main(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard",
                             "*.cpp", "*.h"], capture_output=True, text=True, check=True)
    faults = []
    crossings = {}
    for path in listed.stdout.split():
        if not Path(root, path).is_file():
            continue
        for quoted, angled in INCLUDE.findall(Path(root, path).read_text()):
            header = quoted or angled
            ours = Path(root, header).is_file()
            beside = Path(path).parent / header  # "x.h" next to the file
            if quoted and not ours and Path(root, beside).is_file():
                header, ours = beside.as_posix(), True
            why = allowed(path, header, ours)
            if why:
                faults.append(f"{path}: includes {header}: {why}")
            elif ours and layer_of(path)[0] != layer_of(header)[0]:
                pair = (layer_of(path)[0], layer_of(header)[0])
                crossings[pair] = crossings.get(pair, 0) + 1
    if faults:
        print("\n".join(faults))
        return 1
    print(between_layers(crossings))
    print("every include keeps to its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
