# shellcheck shell=bash
# Helpers for the scripts that run the built player on a headless desktop and
# look at it from outside. Sourced, not run:
#
#   . "$here/../support/xtest.sh"
#   xtest_begin NAME

# xtest_begin NAME: a work folder of the script's own, "$work", removed at exit
# together with every process whose id the script adds to "pids". A ctest
# timeout or a ^C ends the script through the same cleanup.
xtest_begin() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-$1.XXXXXX")
    pids=()
    trap xtest_cleanup EXIT
    trap "exit 143" TERM
    trap "exit 130" INT
    trap "exit 129" HUP
}
xtest_cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}

# fail MESSAGE...: ends the script, leaving what helps to see why: a screenshot
# when VESK_SHOT names a file, the player's windows and its last output.
fail() {
    echo "FAIL: $*" >&2
    [ -n "${VESK_SHOT:-}" ] && import -window root "$VESK_SHOT" 2>/dev/null
    echo "--- windows" >&2
    xwininfo -root -tree 2>/dev/null | grep -iE 'vesk|select file' >&2
    [ -s "$work/vesk.log" ] && { echo "--- player output" >&2; tail -n 30 "$work/vesk.log" >&2; }
    exit 1
}

# poll SECONDS COMMAND...: true as soon as COMMAND succeeds, false once
# SECONDS (whole seconds) have gone by without.
poll() {
    local end=$(($(date +%s%N) + ${1%.*}000000000))
    shift
    until "$@"; do
        [ "$(date +%s%N)" -lt "$end" ] || return 1
        sleep 0.02
    done
}

# xtest_window_manager: starts openbox (minimising and window frames need a
# window manager) and waits until it has taken the screen.
xtest_window_manager() {
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    poll 10 wm_up || fail "openbox did not start"
}
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# xtest_weston_xwayland: starts weston without a screen, with its X server
# (XWayland) and window manager, and points DISPLAY and WAYLAND_DISPLAY at
# them. Needs XDG_RUNTIME_DIR.
xtest_weston_xwayland() {
    local socket="vesk-weston-$$"
    weston --backend=headless-backend.so "--socket=$socket" --idle-time=0 --xwayland \
        "--log=$work/weston.log" >/dev/null 2>&1 &
    pids+=($!)
    x_known() { grep -q 'xserver listening on display' "$work/weston.log" 2>/dev/null; }
    poll 15 x_known || fail "weston started no X server: $(tail -n 5 "$work/weston.log")"
    DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -1)
    export DISPLAY WAYLAND_DISPLAY=$socket
}

# xtest_song OUT SECONDS [LAME-OPTIONS...]: a 440 Hz tone of SECONDS seconds,
# 12 dB below full scale, as a 128 kbit/s MP3 at OUT, tagged by the options.
xtest_song() {
    local out=$1 seconds=$2
    shift 2
    sox -n -r 44100 -b 16 -c 2 "$out.wav" synth "$seconds" sine 440 gain -12 || fail "sox"
    lame --quiet -b 128 --cbr "$@" "$out.wav" "$out" || fail "lame"
    rm -f "$out.wav"
}

# atspi ARGUMENTS...: the running player's controls read, or pressed, over
# AT-SPI (see atspi-controls.py).
xtest_support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
atspi() { /usr/bin/python3 "$xtest_support/../player/atspi-controls.py" "$@"; }

# player_window [XDOTOOL-SEARCH-OPTIONS...]: the id of the visible main window.
player_window() { xdotool search --onlyvisible "$@" --name '^Vesk$' 2>/dev/null | head -1; }
has_player() { [ -n "$(player_window "$@")" ]; }

# ended PID: the process is gone.
ended() { ! kill -0 "$1" 2>/dev/null; }

# The running player's media interface: a call, and whether the track it
# reports has the title $1. owned NAME: whether NAME is taken on the bus.
mpris() { gdbus call --session --dest org.mpris.MediaPlayer2.vesk --object-path /org/mpris/MediaPlayer2 --method "$@"; }
title_is() {
    mpris org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player Metadata |
        grep -qF "'xesam:title': <'$1'>"
}
owned() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true; }
