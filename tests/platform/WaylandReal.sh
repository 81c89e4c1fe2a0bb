#!/usr/bin/env bash
# The player on a real Wayland compositor (weston, headless), on a session bus
# of its own. Run inside scripts/headless-session, for its sound server.
#
#   WaylandReal.sh VESK_BINARY xwayland   weston with XWayland: the player
#       runs on X and its window comes up at its computed place;
#   WaylandReal.sh VESK_BINARY wayland    no X server at all: the player runs
#       on Wayland, plays a file and announces it by a desktop notification.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
[ "${3:-}" = --inside ] || exec dbus-run-session -- "$0" "$1" "$2" --inside
mode=$2
xtest_begin "$mode"
cp "$1" "$work/vesk" # a folder of its own: no settings, pop-ups on

# The compositor. Its X server, with --xwayland, takes the first free display
# number and says which in the log.
socket="vesk-wayland-$$"
options=(--backend=headless-backend.so "--socket=$socket" --idle-time=0 "--log=$work/weston.log")
[ "$mode" = xwayland ] && options+=(--xwayland)
weston "${options[@]}" >/dev/null 2>&1 &
pids+=($!)
weston_pid=$!
up() { [ -S "$XDG_RUNTIME_DIR/$socket" ] || ended "$weston_pid"; }
poll 15 up && ! ended "$weston_pid" || fail "weston did not start: $(tail -n 5 "$work/weston.log")"
unset DISPLAY QT_QPA_PLATFORM
export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland
if [ "$mode" = xwayland ]; then
    x_known() { grep -q 'xserver listening on display' "$work/weston.log"; }
    poll 15 x_known || fail "weston started no X server: $(tail -n 5 "$work/weston.log")"
    DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -1)
    export DISPLAY
fi

sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 20 sine 440 gain -12 || fail "sox"
lame --quiet -b 128 --cbr --tt "Wayland Song" --ta "Wayland Artist" --id3v1-only \
    "$work/tone.wav" "$work/song.mp3" || fail "lame"

dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    >"$work/notify.log" 2>&1 &
pids+=($!)
"$work/vesk" >"$work/vesk.log" 2>&1 &
vesk_pid=$!
pids+=($vesk_pid)

# Which Qt platform plug-in the player loaded: its library is in the map.
plugin_loaded() { grep -q "$1" "/proc/$vesk_pid/maps" 2>/dev/null; }

if [ "$mode" = xwayland ]; then
    poll 20 has_player --pid "$vesk_pid" || fail "no player window on XWayland's display $DISPLAY"
    plugin_loaded libqxcb || fail "the player did not choose X"
    # Centred across, a fifth of the free height above, in whole twips at 15 a pixel.
    read -r screen_w screen_h < <(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
    left=$(((screen_w * 15 - 6610) / 2))
    top=$(((screen_h * 15 - 4845) / 5))
    want="$(((left * 2 + 15) / 30)) $(((top * 2 + 15) / 30))"
    window=$(player_window --pid "$vesk_pid")
    at() {
        got=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
        [ "$got" = "$want" ]
    }
    poll 5 at || fail "the window is at $got on a ${screen_w}x$screen_h screen, not at $want"
    echo "XWayland: the player runs on X, its window at $want"
    exit 0
fi

name=org.mpris.MediaPlayer2.vesk
call() { gdbus call --session --dest $name --object-path /org/mpris/MediaPlayer2 --method "$@"; }
owned() { call org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1; }
poll 20 owned || fail "the player did not come up on Wayland: $(tail -n 5 "$work/vesk.log")"
plugin_loaded libqwayland || fail "the player did not run on Wayland"
call org.mpris.MediaPlayer2.Player.OpenUri "file://$work/song.mp3" >/dev/null || fail "OpenUri"
playing() {
    call org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus |
        grep -q Playing
}
poll 10 playing || fail "the file does not play"
# The stream reaches the sound server.
streams() { [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]; }
poll 10 streams || fail "no stream reached the sound server"
notified() { grep -q '"Wayland Song"' "$work/notify.log" && grep -q '"Wayland Artist"' "$work/notify.log"; }
poll 10 notified || fail "no notification for the track: $(cat "$work/notify.log")"
echo "Wayland: the player runs on Wayland, plays and sends the notification"
