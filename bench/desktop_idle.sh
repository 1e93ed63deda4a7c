#!/usr/bin/env bash
# desktop_idle.sh [QUILLMARSH]: the desktop game's cost while it waits for a
# key. Under Xvfb with openbox it waits at the title (the player-count
# question) and at the first roll prompt, each through PulseAudio (a private
# server with a null sink), SDL's disk driver (written to /dev/null, so the
# audio thread runs as on a sound card) and with no sound device, and prints
# the CPU the game used over 10 s there, how often its threads woke (each
# time one was put on a CPU, from /proc's schedstat; the main thread's share
# apart), the sound server's CPU too, and the game's peak memory.
# QUILL_IDLE_THREADS=1 adds a line for each thread that woke.
# QUILL_IDLE_PAD=build/tests/e2e_desktop/quillmarsh_virtual_pad adds the
# title with a game controller plugged in (SDL's virtual joystick), which
# SDL reads by polling while it is open.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
game=${1:-$here/../build/quillmarsh}
# The roll prompt as the build writes it (game/key_waits.h), from its tools.
roll_prompt=$("$(dirname "$game")/tools/game_texts" | python3 -c \
    'import json, sys; print(json.load(sys.stdin)["roll_prompt"]["after"])') || true
[ -n "$roll_prompt" ] || { echo "no tools/game_texts beside $game: build it first" >&2; exit 2; }
seconds=${QUILL_IDLE_SECONDS:-10}
pad=${QUILL_IDLE_PAD:-}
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

# Each thread of a process: "TASK NS SLICES NAME" a line, its CPU time in
# nanoseconds and the times it was put on a CPU.
thread_ns() {
    local run _ slices name task
    for task in /proc/"$1"/task/*; do
        read -r run _ slices <"$task/schedstat" 2>/dev/null || continue
        read -r name <"$task/comm" 2>/dev/null || name=?
        echo "${task##*/} $run $slices ${name// /_}"
    done
}

# CPU time spent between two thread_ns readings, thread by thread (a thread
# that ended meanwhile takes its time with it).
spent_ns() {
    awk 'NR == FNR { before[$1] = $2; next } { total += $2 - before[$1] } END { print total + 0 }' \
        "$1" "$2"
}

# Wake-ups between two thread_ns readings: "ALL MAIN" for process MAIN, or
# with a third argument a "NAME COUNT" line for each thread that woke (a
# thread started meanwhile counts from 0).
woke() {
    awk -v main="$3" -v each="${4:-}" 'NR == FNR { before[$1] = $3; next } {
        n = $3 - before[$1]; all += n; if ($1 == main) own = n
        if (each != "" && n > 0) printf "%s %d\n", $4, n
    } END { if (each == "") print all + 0, own + 0 }' "$1" "$2"
}

# measure AUDIO PLACE: starts the game, brings it to PLACE (title, roll, or
# pad: the title with a controller plugged in) and prints one line of figures.
measure() {
    local audio=$1 place=$2
    local -a env=(SDL_AUDIODRIVER="$audio")
    [ "$audio" = disk ] && env+=(SDL_DISKAUDIOFILE=/dev/null)
    [ "$audio" = none ] && env=(SDL_AUDIODRIVER=none)  # no such driver: no sound device
    if [ "$place" = pad ]; then  # its commands through a pipe kept open on fd 4
        rm -f "$work/pad" && mkfifo "$work/pad" && exec 4<>"$work/pad"
        env "${env[@]}" "$pad" <&4 >"$work/out" 2>"$work/err" &
    else
        env "${env[@]}" "$game" >"$work/out" 2>"$work/err" &
    fi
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
    [ "$place" = pad ] && echo attach >&4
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
    if [ "$place" = pad ]; then
        exec 4>&-
        ! grep -q virtual_gamepad "$work/err" || { cat "$work/err" >&2; exit 1; }
    fi
    if [ "$place" = roll ] && ! grep -qF "$roll_prompt" "$work/out"; then
        echo "$audio: the game did not reach its roll prompt" >&2
        exit 1
    fi
    local cpu server=0 wakes
    cpu=$(spent_ns "$work/game.before" "$work/game.after")
    wakes=$(woke "$work/game.before" "$work/game.after" "$game_pid")
    [ "$audio" = pulseaudio ] && server=$(spent_ns "$work/server.before" "$work/server.after")
    awk -v cpu="$cpu" -v server="$server" -v wall=$((end - start)) -v wakes="$wakes" \
        -v peak="$peak_kib" -v audio="$audio" -v place="$place" 'BEGIN {
        split(wakes, w, " ")
        printf "%-6s %-11s %6.2f s  game %6.3f %% of a core, %5.2f wake-ups/s (main thread %5.2f)" \
            "  server %6.3f %%  peak %5.1f MiB\n", place, audio, wall / 1e9, 100 * cpu / wall,
            w[1] * 1e9 / wall, w[2] * 1e9 / wall, 100 * server / wall, peak / 1024
    }'
    if [ -n "${QUILL_IDLE_THREADS:-}" ]; then
        woke "$work/game.before" "$work/game.after" "$game_pid" each |
            awk -v wall=$((end - start)) '{ printf "         thread %-16s %5.2f wake-ups/s\n", $1, $2 * 1e9 / wall }'
    fi
}

echo "waiting for a key, CPU over ${seconds} s"
for place in title roll; do
    for audio in pulseaudio disk none; do measure "$audio" "$place"; done
done
[ -z "$pad" ] || measure none pad
