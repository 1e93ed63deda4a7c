#!/usr/bin/env python3
"""Fails with the diff when a C++ file of the tree is not as clang-format
(the repository's .clang-format) would write it."""
import difflib
import subprocess
import sys
from pathlib import Path


def sources(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard",
                             "*.cpp", "*.h"], capture_output=True, text=True, check=True)
    return [Path(root, name) for name in listed.stdout.split() if Path(root, name).is_file()]


def main(clang_format, root):
    unformatted = 0
    for path in sources(root):
        text = path.read_text()
        formatted = subprocess.run([clang_format, "--style=file", f"--assume-filename={path}"],
                                   input=text, capture_output=True, text=True, check=True,
                                   cwd=root).stdout
        if formatted != text:
            unformatted += 1
            rel = path.relative_to(root)
            sys.stdout.writelines(difflib.unified_diff(
                text.splitlines(True), formatted.splitlines(True), f"a/{rel}", f"b/{rel}"))
    if unformatted:
        print(f"\n{unformatted} file(s) differ from clang-format; run: "
              "git ls-files '*.cpp' '*.h' | xargs clang-format -i")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
