#!/usr/bin/env bash
# desktop_idle.sh [QUILLMARSH]: starts the desktop game under Xvfb with
# openbox, waits at the title screen (the player-count question) for 5 s
# and prints the CPU the process used in that time and its peak memory.
# Sound goes to SDL's disk driver, written to /dev/null, so the audio
# thread runs as it would on a sound card; set SDL_AUDIODRIVER to choose.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
game=${1:-$here/../build/quillmarsh}
seconds=5
[ -x "$game" ] || { echo "no game at $game: build it first" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

XDG_CONFIG_HOME=$work openbox --config-file /etc/xdg/openbox/rc.xml --sm-disable \
    --startup "touch $work/wm" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/wm" ] && break; sleep 0.1; done

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk}
[ "$SDL_AUDIODRIVER" = disk ] && export SDL_DISKAUDIOFILE=${SDL_DISKAUDIOFILE:-/dev/null}
"$game" >"$work/out" 2>"$work/err" &
game_pid=$!
pids+=("$game_pid")

# Drawn and waiting: the window is up, then a second for the title to settle.
for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Quillmarsh Race$' >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 1

# CPU time of every thread of the game, in nanoseconds.
cpu_ns() {
    local total=0 run _
    for task in /proc/"$game_pid"/task/*/schedstat; do
        read -r run _ <"$task" && total=$((total + run))
    done
    echo "$total"
}

before=$(cpu_ns)
start=$(date +%s%N)
sleep "$seconds"
after=$(cpu_ns)
end=$(date +%s%N)
threads=$(ls /proc/"$game_pid"/task | wc -l)
peak_kib=$(awk '/^VmHWM:/ {print $2}' /proc/"$game_pid"/status)

kill -TERM "$game_pid"
wait "$game_pid" && status=0 || status=$?

awk -v cpu=$((after - before)) -v wall=$((end - start)) -v peak="$peak_kib" \
    -v threads="$threads" -v audio="$SDL_AUDIODRIVER" -v status="$status" 'BEGIN {
    printf "idle at the title for %.2f s (audio: %s, %d threads)\n", wall / 1e9, audio, threads
    printf "cpu: %.3f ms, %.3f %% of one core\n", cpu / 1e6, 100 * cpu / wall
    printf "peak memory (VmHWM): %.1f MiB\n", peak / 1024
    printf "ended by SIGTERM with status %d\n", status
}'
