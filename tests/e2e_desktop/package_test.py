#!/usr/bin/env python3
"""The Debian package of the desktop game: builds it with CPack from a
build folder, checks its control fields and its files (desktop entry,
AppStream metainfo, hicolor icons, man page, documentation), asks apt
whether it would install here, unpacks it into a scratch root and starts
the unpacked program under Xvfb to its title screen.

usage: package_test.py BUILD_DIR HEADLESS_SCREEN"""

import argparse
import glob
import gzip
import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Game, run_tool, workdir  # noqa: E402
from e2e import FAREWELL, Run, expect  # noqa: E402

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# What the program links to, as dpkg-shlibdeps must have found it.
NEEDED = ("libc6", "libsdl2-2.0-0", "libpng16-16", "libstdc++6")


def build_package(build_dir, out):
    run_tool(["cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
              "-B", out])
    debs = glob.glob(os.path.join(out, "*.deb"))
    expect(len(debs) == 1, f"packages made: {debs}")
    return debs[0]


def check_control(deb):
    fields = {}
    for line in run_tool(["dpkg-deb", "-f", deb]).decode().splitlines():
        if line and not line.startswith(" "):
            name, value = line.split(":", 1)
            fields[name] = value.strip()
    expect(fields.get("Package") == "quillmarsh", f"Package: {fields.get('Package')}")
    expect(fields.get("Section") == "games", f"Section: {fields.get('Section')}")
    depends = [re.split(r"[ (]", d.strip())[0] for d in fields.get("Depends", "").split(",")]
    for name in NEEDED:
        expect(name in depends, f"Depends lacks {name}: {fields.get('Depends')}")
    # Every file belongs under /usr and to root.
    for line in run_tool(["dpkg-deb", "-c", deb]).decode().splitlines():
        parts = line.split()
        expect(parts[1] == "root/root", f"not root's: {line}")
        expect(parts[5] == "./" or parts[5].startswith("./usr/"), f"outside /usr: {line}")
    print(f"Depends: {fields['Depends']}")


def desktop_entry(root):
    entries = glob.glob(os.path.join(root, "usr/share/applications/*.desktop"))
    expect(len(entries) == 1, f"desktop entries: {entries}")
    run_tool(["desktop-file-validate", entries[0]])
    groups = {}
    with open(entries[0], encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                keys = groups.setdefault(line.strip("[]"), {})
            elif "=" in line:
                keys.update([line.split("=", 1)])
    keys = groups["Desktop Entry"]
    expect(set(keys["Categories"].strip(";").split(";")) >= {"Game", "BoardGame"},
           f"Categories: {keys['Categories']}")
    expect(os.access(os.path.join(root, "usr/bin", keys["Exec"]), os.X_OK),
           f"Exec={keys['Exec']} is not an installed program")
    # The action that takes up the last unfinished game runs the same program.
    resume = groups.get("Desktop Action resume", {})
    expect(keys.get("Actions") == "resume;" and resume.get("Name") == "Resume the last game"
           and resume.get("Exec") == f"{keys['Exec']} --resume", f"the resume action: {resume}")
    return os.path.basename(entries[0]), keys["Icon"]


def check_metainfo(root, entry_name):
    found = glob.glob(os.path.join(root, "usr/share/metainfo/*.metainfo.xml"))
    expect(len(found) == 1, f"metainfo files: {found}")
    run_tool(["appstreamcli", "validate", "--no-net", found[0]])
    tree = ElementTree.parse(found[0]).getroot()
    component = tree.findtext("id")
    expect(entry_name == component + ".desktop", f"desktop entry {entry_name} for {component}")
    expect(tree.findtext("launchable") == entry_name, "launchable is not the desktop entry")
    images = [i.text for i in tree.iter("image")]
    expect(images and all(i.startswith("https://") for i in images), f"screenshots: {images}")


def png_size(path):
    """width, height, bit depth and colour type from a PNG's header."""
    with open(path, "rb") as f:
        head = f.read(26)
    expect(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"not a PNG: {path}")
    return struct.unpack(">IIBB", head[16:26])


def check_icons(root, icon):
    for size in ICON_SIZES:
        path = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/{icon}.png")
        expect(os.path.isfile(path), f"no {size} px icon")
        got = png_size(path)
        expect(got == (size, size, 8, 6), f"{path}: {got} (want {size} x {size} 8-bit RGBA)")


def check_man_and_docs(root):
    with gzip.open(os.path.join(root, "usr/share/man/man6/quillmarsh.6.gz"), "rt") as f:
        page = f.read()
    expect(re.search(r"^\.TH QUILLMARSH 6 ", page, re.M), "man page: no .TH in section 6")
    rendered = run_tool(["man", "-l", os.path.join(root, "usr/share/man/man6/quillmarsh.6.gz")])
    expect(b"NAME" in rendered and b"Alt+Enter" in rendered, "man page does not render")
    docs = os.path.join(root, "usr/share/doc/quillmarsh")
    with open(os.path.join(docs, "NOTICE"), encoding="utf-8") as f:
        expect("Dr. A. V. Hershey" in f.read(), "NOTICE lacks the Hershey acknowledgement")
    expect(os.path.isfile(os.path.join(docs, "README.md")), "no README")


def would_install(deb):
    """apt resolves the package's dependencies from this machine's sources."""
    plan = run_tool(["apt-get", "install", "--simulate", "--no-install-recommends",
                     os.path.abspath(deb)]).decode()
    expect(re.search(r"^Inst quillmarsh ", plan, re.M), f"apt would not install it:\n{plan}")


def starts_to_title(args, root, tmp):
    with Desktop(tmp) as desktop:
        game = Game(os.path.join(root, "usr/bin/quillmarsh"), desktop, tmp)
        try:
            Run(argparse.Namespace(headless=args.headless, scenario="package", keep=None),
                tmp).expect_screen(desktop, "title", "")
            game.signal(15)
            status = game.finish()
        finally:
            game.kill()
    expect(status == 0 and game.out == FAREWELL, f"status {status}, output {game.out!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("headless")
    args = parser.parse_args()
    with workdir() as tmp:
        deb = build_package(args.build_dir, os.path.join(tmp, "package"))
        check_control(deb)
        root = os.path.join(tmp, "root")
        run_tool(["dpkg-deb", "-x", deb, root])
        entry, icon = desktop_entry(root)
        check_metainfo(root, entry)
        check_icons(root, icon)
        check_man_and_docs(root)
        would_install(deb)
        starts_to_title(args, root, tmp)
    print("package: passed")


if __name__ == "__main__":
    main()
