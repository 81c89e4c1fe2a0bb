#!/usr/bin/env bash
# The player on a real (virtual) desktop: run inside scripts/headless-session,
# which gives it an X server, a tray host and a sound server.
#
#   TrayReal.sh VESK_BINARY
#
# Starts a window manager (minimising needs one), the player and, for the
# announcement, a generated MP3; looks at them from outside with xdotool and
# xwininfo. Stops every process it started.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
# A session bus of its own: the track is started over the player's media
# interface (see below).
if [ "${1:-}" != --inside ]; then
    exec dbus-run-session -- "$0" --inside "$@"
fi
shift
vesk_built=$1
xtest_begin tray

export QT_QPA_PLATFORM=xcb
# The executable's folder holds settings.ini: a copy in a folder of our own
# starts with no settings, that is with pop-ups on.
cp "$vesk_built" "$work/vesk"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
poll 10 wm_up || fail "openbox did not start"

panel=$(xdotool search --class trayer | while read -r w; do
    xwininfo -id "$w" | grep -q '"panel"' && echo "$w"; done | head -1)
[ -n "$panel" ] || fail "no tray host"
icon_window() { xwininfo -tree -id "$panel" | grep '("vesk" "vesk")' | awk '{print $1}' | head -1; }
has_icon() { [ -n "$(icon_window)" ]; }
map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ {print $3}'; }
is_mapped() { [ "$(map_state "$1")" = IsViewable ]; }
is_unmapped() { [ "$(map_state "$1")" = IsUnMapped ]; }
# A menu: a window of ours that the window manager leaves alone, other than
# the icon itself and its tip.
override_window_up() {
    local w icon
    icon=$(printf '%d' "$(icon_window)")
    for w in $(xdotool search --onlyvisible --class vesk 2>/dev/null); do
        [ "$w" = "$icon" ] && continue
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _TOOLTIP || return 0
    done
    return 1
}
# press_icon BUTTON: the pointer to the icon's middle and BUTTON down there.
press_icon() {
    local button=$1 geometry x y w h
    geometry=$(xwininfo -id "$(icon_window)")
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
    y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
    w=$(awk '/Width:/ {print $2}' <<<"$geometry")
    h=$(awk '/Height:/ {print $2}' <<<"$geometry")
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) mousedown "$button"
}
# ends_and_takes_the_icon HOW STATUS: after HOW the player ends with STATUS and
# leaves no icon in the tray.
ends_and_takes_the_icon() {
    local status
    poll 5 ended "$vesk_pid" || fail "$1 did not end the player"
    wait "$vesk_pid"
    status=$?
    [ "$status" = "$2" ] || fail "after $1 the player ended with status $status"
    has_icon && fail "an icon was left behind after $1"
    echo "ok: $1 ended the player and took the icon"
}

# --- start-up: the icon is there once the window is -------------------------
"$work/vesk" >"$work/vesk.log" 2>&1 &
vesk_pid=$!
pids+=($vesk_pid)
poll 10 has_player || fail "the player window did not appear"
poll 5 has_icon || fail "no tray icon after start-up"
win=$(player_window)
echo "ok: icon in the tray after start-up"

# --- minimise hides; a click on the icon brings the window back -------------
xdotool windowminimize "$win"
poll 3 is_unmapped "$win" || fail "minimising did not hide the window ($(map_state "$win"))"
has_icon || fail "the icon went with the window"
# The icon acts when the button comes up, not while it is held down.
press_icon 1
sleep 0.5
is_unmapped "$win" || fail "pressing the left button on the icon restored the window"
xdotool mouseup 1
poll 3 is_mapped "$win" || fail "a click on the icon did not bring the window back"
size=$(xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = 441x323 ] || fail "restored at $size, not at the fixed 441x323"
echo "ok: minimised window hidden, restored by the icon at $size"

# --- the announcement of a generated track ------------------------------------
sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 3 sine 440 gain -6 || fail "sox"
lame --quiet -b 128 --cbr --tt "Tone" --ta "Generator" --id3v1-only "$work/tone.wav" \
    "$work/tone.mp3" || fail "lame"
# Started over the player's media interface, as a desktop media widget would.
# (Typing into the open dialog with synthetic keys races the dialog's own
# completer list, and a lost race cancels the dialog.)
mpris() {
    gdbus call --session --dest org.mpris.MediaPlayer2.vesk --object-path /org/mpris/MediaPlayer2 \
        --method "$@" >/dev/null 2>&1
}
mpris_up() { mpris org.freedesktop.DBus.Peer.Ping; }
poll 10 mpris_up || fail "the player is not on the session bus"
mpris org.mpris.MediaPlayer2.Player.OpenUri "file://$work/tone.mp3" || fail "OpenUri failed"
popup_window() { xdotool search --onlyvisible --name '^Vesk - Current Song$' 2>/dev/null | head -1; }
has_popup() { [ -n "$(popup_window)" ]; }
poll 15 has_popup || fail "no pop-up after playing a track"
popup=$(popup_window)
xprop -id "$popup" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR ||
    fail "the pop-up has a taskbar button"
start=$(date +%s%N)
first_y="" min_y=99999 right=0 bottom=0 gone_ms=""
while :; do
    geometry=$(xwininfo -id "$popup" 2>/dev/null) || { gone_ms=$((($(date +%s%N) - start) / 1000000)); break; }
    if grep -q IsViewable <<<"$geometry"; then
        x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
        y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
        w=$(awk '/Width:/ {print $2}' <<<"$geometry")
        h=$(awk '/Height:/ {print $2}' <<<"$geometry")
        [ -z "$first_y" ] && first_y=$y
        [ "$y" -lt "$min_y" ] && min_y=$y
        right=$((x + w)) bottom=$((y + h))
    fi
    [ $(($(date +%s%N) - start)) -lt 12000000000 ] || break
    sleep 0.02
done
echo "pop-up: first top $first_y, highest top $min_y, right edge $right, gone after ${gone_ms:-never} ms"
screen=$(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w " " h}')
read -r screen_w screen_h <<<"$screen"
[ -n "$gone_ms" ] || fail "the pop-up did not go away"
# About 4.2 s: 0.5 s, the rise, 3 s, the fall; a loaded machine stretches the steps.
[ "$gone_ms" -ge 3000 ] && [ "$gone_ms" -le 10000 ] || fail "the pop-up lasted ${gone_ms} ms"
[ "$min_y" -lt "$first_y" ] || fail "the pop-up did not rise"
[ "$min_y" -gt $((screen_h - 200)) ] || fail "the pop-up rose too far ($min_y)"
[ "$right" -le "$screen_w" ] && [ "$right" -gt $((screen_w - 40)) ] ||
    fail "the pop-up is not at the right edge ($right of $screen_w)"
echo "ok: the pop-up rose at the bottom right and went away"

# --- Exit from the icon's menu leaves no icon behind ---------------------------
press_icon 3
sleep 0.5
override_window_up && fail "pressing the right button on the icon opened the menu"
xdotool mouseup 3
poll 3 override_window_up || fail "no menu from the icon"
xdotool key Up Return  # the last entry: Exit
ends_and_takes_the_icon Exit 0

# --- a terminating signal ends it cleanly, without leaving the icon -----------
"$work/vesk" >"$work/vesk.log" 2>&1 &
vesk_pid=$!
pids+=($vesk_pid)
poll 10 has_icon || fail "no tray icon on the second start"
kill -TERM "$vesk_pid"
ends_and_takes_the_icon SIGTERM 143
