#!/usr/bin/env bash
# desktop_idle.sh [QUILLMARSH]: the desktop game's cost while it waits for a
# key. Under Xvfb with openbox it waits at the title (the player-count
# question) and at the first roll prompt, each through PulseAudio (a private
# server with a null sink), SDL's disk driver (written to /dev/null, so the
# audio thread runs as on a sound card) and with no sound device, and prints
# the CPU the game used over 10 s there, the sound server's too, and the
# game's peak memory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
game=${1:-$here/../build/quillmarsh}
# The roll prompt as the build writes it (game/key_waits.h), from its tools.
roll_prompt=$("$(dirname "$game")/tools/game_texts" | python3 -c \
    'import json, sys; print(json.load(sys.stdin)["roll_prompt"]["after"])') || true
[ -n "$roll_prompt" ] || { echo "no tools/game_texts beside $game: build it first" >&2; exit 2; }
seconds=${QUILL_IDLE_SECONDS:-10}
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

# A sound server of our own: its socket in our folder, so runs side by side
# never meet, and a null sink at the game's own format.
mkdir -p "$work/pulse"
XDG_RUNTIME_DIR=$work/pulse HOME=$work/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no \
    --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
    --load="module-null-sink sink_name=quill format=s16le rate=48000 channels=1" \
    >"$work/pulse/log" 2>&1 &
pulse_pid=$!
pids+=("$pulse_pid")
export PULSE_SERVER=unix:$work/pulse/native
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

# CPU time of each thread of a process in nanoseconds, "TASK NS" a line.
thread_ns() {
    local run _ task
    for task in /proc/"$1"/task/*; do
        read -r run _ <"$task/schedstat" 2>/dev/null && echo "${task##*/} $run"
    done
}

# CPU time spent between two thread_ns readings, thread by thread (a thread
# that ended meanwhile takes its time with it).
spent_ns() {
    awk 'NR == FNR { before[$1] = $2; next } { total += $2 - before[$1] } END { print total + 0 }' \
        "$1" "$2"
}

# measure AUDIO PLACE: starts the game, brings it to PLACE (title or roll)
# and prints one line of figures.
measure() {
    local audio=$1 place=$2
    local -a env=(SDL_AUDIODRIVER="$audio")
    [ "$audio" = disk ] && env+=(SDL_DISKAUDIOFILE=/dev/null)
    [ "$audio" = none ] && env=(SDL_AUDIODRIVER=none)  # no such driver: no sound device
    env "${env[@]}" "$game" >"$work/out" 2>"$work/err" &
    local game_pid=$!
    pids+=("$game_pid")
    local window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Quillmarsh Race$' 2>/dev/null | tail -n1) &&
            [ -n "$window" ] && break
        sleep 0.1
    done
    sleep 1
    if [ "$place" = roll ]; then
        xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
        xdotool key --delay 300 2 space  # two players; past the instructions
    fi
    sleep 3  # the turn chime, then the second of silence that lets the device rest
    local start end
    thread_ns "$game_pid" >"$work/game.before"
    thread_ns "$pulse_pid" >"$work/server.before"
    start=$(date +%s%N)
    sleep "$seconds"
    thread_ns "$game_pid" >"$work/game.after"
    thread_ns "$pulse_pid" >"$work/server.after"
    end=$(date +%s%N)
    local peak_kib
    peak_kib=$(awk '/^VmHWM:/ {print $2}' /proc/"$game_pid"/status)
    kill -TERM "$game_pid"
    wait "$game_pid" || true
    if [ "$place" = roll ] && ! grep -qF "$roll_prompt" "$work/out"; then
        echo "$audio: the game did not reach its roll prompt" >&2
        exit 1
    fi
    local cpu server=0
    cpu=$(spent_ns "$work/game.before" "$work/game.after")
    [ "$audio" = pulseaudio ] && server=$(spent_ns "$work/server.before" "$work/server.after")
    awk -v cpu="$cpu" -v server="$server" -v wall=$((end - start)) \
        -v peak="$peak_kib" -v audio="$audio" -v place="$place" 'BEGIN {
        printf "%-6s %-11s %6.2f s  game %6.3f %% of a core  server %6.3f %%  peak %5.1f MiB\n",
            place, audio, wall / 1e9, 100 * cpu / wall, 100 * server / wall, peak / 1024
    }'
}

echo "waiting for a key, CPU over ${seconds} s"
for place in title roll; do
    for audio in pulseaudio disk none; do measure "$audio" "$place"; done
done
