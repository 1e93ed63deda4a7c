#!/usr/bin/env bash
# key_to_sound.sh [BUILD_DIR]: the time from a key to its sound, on the
# desktop through PulseAudio (key_to_sound_desktop.py) and in the browser
# (key_to_sound_web.*, where present), each against a reference timed the
# same way.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
python3 "$here/key_to_sound_desktop.py" "$build/quillmarsh"
for web in "$here"/key_to_sound_web.*; do
    [ -e "$web" ] || continue
    case "$web" in
        *.mjs) node "$web" "$build" ;;
        *.sh) bash "$web" "$build" ;;
        *.py) python3 "$web" "$build" ;;
    esac
done
