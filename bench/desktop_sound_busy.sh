#!/usr/bin/env bash
# desktop_sound_busy.sh [BUILD_DIR [GAMES [SPINNERS [ROUNDS]]]]: whole desktop
# games with keys typed ahead, checked tone for tone (audio_e2e.py busy_disk
# and busy_pulseaudio), GAMES of each at once (default 4), each with its own
# spinning process a core, and SPINNERS more (default 30) in this script's
# session, for ROUNDS rounds (default 3). Prints how many games kept every
# tone exact and, for each that did not, where its first error was.
# Then cyclictest: how late a real-time thread (round robin, priority 4, as
# the game's audio thread) is woken under the same load, over 30 s.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
games=${2:-4}
spinners=${3:-30}
rounds=${4:-3}
export QUILL_GAME_TEXTS=${QUILL_GAME_TEXTS:-$build/tools/game_texts}
logs=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$logs"' EXIT

for _ in $(seq "$spinners"); do timeout 1800 sh -c 'while :; do :; done' & done
passed=0 failed=0
for round in $(seq "$rounds"); do
    pids=()
    for i in $(seq "$games"); do
        for scenario in busy_disk busy_pulseaudio; do
            log=$logs/$round.$scenario.$i
            python3 "$here/../tests/e2e_desktop/audio_e2e.py" "$scenario" "$build/quillmarsh" \
                "$build/tests/e2e_desktop/tone_check" > "$log" 2>&1 &
            pids+=("$!:$log")
        done
    done
    for entry in "${pids[@]}"; do
        if wait "${entry%%:*}"; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            log=${entry#*:}
            echo "round $round, $(basename "$log"): $(grep -m1 -E 'differs|Error' "$log")"
        fi
    done
    echo "round $round done, load $(cut -d' ' -f1-3 /proc/loadavg)"
done
echo "games with every tone exact: $passed of $((passed + failed))"
if command -v cyclictest > /dev/null; then
    cyclictest -q -D 30 -p 4 --policy=rr -i 5000 -t 4 | grep -E "^T:" |
        awk '{for (i = 1; i < NF; i++) if ($i == "Max:" && $(i + 1) + 0 > m) m = $(i + 1) + 0}
             END {printf "a real-time thread woken at most %.1f ms late in 30 s\n", m / 1000}'
fi
