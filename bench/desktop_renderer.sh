#!/usr/bin/env bash
# desktop_renderer.sh [QUILLMARSH]: the desktop game under Xvfb with openbox,
# full-screen at the title, with each of SDL's renderers in turn, at
# 640 x 480, 1920 x 1080 and 3840 x 2160. For each it prints the peak
# resident memory at the title (VmHWM), the CPU used waiting there for 3 s,
# and the CPU of one full redraw: a window (xlogo) covering the game is
# unmapped and mapped again 40 times, each time exposing the whole picture,
# which the game draws again scaled to the screen.
#   software       SDL's software renderer into the X server's shared memory
#                  (the game's choice: SDL_FRAMEBUFFER_ACCELERATION=0)
#   software+gl    the software renderer on a framebuffer that SDL keeps in
#                  an OpenGL texture (SDL's own default for it on Linux)
#   opengl         SDL's OpenGL renderer (here Mesa's llvmpipe, software GL)
#   opengles2      SDL's OpenGL ES 2 renderer (the same Mesa)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
game=${1:-$here/../build/quillmarsh}
[ -x "$game" ] || { echo "no game at $game: build it first" >&2; exit 2; }
cycles=40

work=$(mktemp -d)
pids=()
stop_all() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

start_desktop() {  # SCREEN
    rm -f "$work/display" "$work/wm"
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=($!)
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$work/display")"
    XDG_CONFIG_HOME=$work openbox --config-file /etc/xdg/openbox/rc.xml --sm-disable \
        --startup "touch $work/wm" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -e "$work/wm" ] && break; sleep 0.1; done
}

cpu_ns() {  # PID: CPU time of all its threads
    local total=0 run _
    for task in /proc/"$1"/task/*/schedstat; do
        read -r run _ <"$task" && total=$((total + run))
    done
    echo "$total"
}

window_of() {  # NAME
    local id=""
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1) && [ -n "$id" ] && break
        sleep 0.1
    done
    echo "$id"
}

measure() {  # SCREEN RENDERER ACCELERATION LABEL
    start_desktop "$1"
    SDL_RENDER_DRIVER=$2 SDL_FRAMEBUFFER_ACCELERATION=$3 SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE=/dev/null "$game" >"$work/out" 2>"$work/err" &
    local pid=$!
    pids+=("$pid")
    [ -n "$(window_of '^Quillmarsh Race$')" ] || { echo "$4: no window" >&2; stop_all; return; }
    sleep 1.5
    local title_kib before after
    title_kib=$(awk '/^VmHWM:/ {print $2}' /proc/"$pid"/status)
    before=$(cpu_ns "$pid")
    sleep 3
    after=$(cpu_ns "$pid")
    local idle=$((after - before))

    xlogo -geometry "${1}+0+0" >/dev/null 2>&1 &
    pids+=($!)
    local cover
    cover=$(window_of '^xlogo$')
    sleep 0.5
    before=$(cpu_ns "$pid")
    for _ in $(seq "$cycles"); do
        xdotool windowunmap --sync "$cover" windowmap --sync "$cover"
        sleep 0.05
    done
    sleep 0.5
    after=$(cpu_ns "$pid")
    local peak_kib
    peak_kib=$(awk '/^VmHWM:/ {print $2}' /proc/"$pid"/status)
    printf '%-9s  %-11s  title peak %6.1f MiB  idle %6.2f ms/3 s  redraw %6.2f ms  peak %6.1f MiB\n' \
        "$1" "$4" "$(echo "$title_kib / 1024" | bc -l)" "$(echo "$idle / 1000000" | bc -l)" \
        "$(echo "($after - $before) / $cycles / 1000000" | bc -l)" \
        "$(echo "$peak_kib / 1024" | bc -l)"
    stop_all
}

for screen in ${SCREENS:-640x480 1920x1080 3840x2160}; do
    measure "$screen" software 0 software
    measure "$screen" software 1 software+gl
    measure "$screen" opengl 1 opengl
    measure "$screen" opengles2 1 opengles2
done
