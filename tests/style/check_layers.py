#!/usr/bin/env python3
"""Fails when a file includes a header its layer may not see:
- the game (game/, board/, screens/) sees only the platform's API, platform/pc.h;
- a backend sees only the seam (platform/backend.h), the screen it presents,
  the speaker library it plays, and its own files; the headless backend, which
  runs tests and tools, also the test readings (platform/testing.h);
- graphics and fonts never call into the services or a backend;
- nothing outside tests/ includes a file under tests/."""
import re
import subprocess
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def allowed(path, header):
    top = path.split("/")[0]
    if header.startswith("tests/"):
        return top == "tests"
    if header == "game/key_waits.h":  # the key waits' kinds and texts: standard library only
        return True
    if top in ("game", "board", "screens"):
        return header == "platform/pc.h" or header.split("/")[0] in ("game", "board", "screens")
    if path.startswith("platform/backends/"):
        own = "/".join(path.split("/")[:3]) + "/"
        seam = ("platform/backend.h", "platform/graphics/screen.h", "platform/pc.h")
        if header in seam or header.startswith(own) or header.startswith("platform/speaker/"):
            return True
        return own == "platform/backends/headless/" and header == "platform/testing.h"
    if path.startswith(("platform/graphics/", "platform/fonts/")):
        return not header.startswith(("platform/services/", "platform/backend",
                                      "platform/speaker/", "platform/testing.h"))
    return True


def main(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard",
                             "*.cpp", "*.h"], capture_output=True, text=True, check=True)
    faults = []
    for path in listed.stdout.split():
        if not Path(root, path).is_file():
            continue
        for header in INCLUDE.findall(Path(root, path).read_text()):
            if not allowed(path, header):
                faults.append(f"{path}: includes {header}")
    print("\n".join(faults) if faults else "every include keeps to its layer")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
