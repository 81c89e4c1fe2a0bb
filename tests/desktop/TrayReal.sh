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

xtest_window_manager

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
menu_window() {
    local w icon
    icon=$(printf '%d' "$(icon_window)")
    for w in $(xdotool search --onlyvisible --class vesk 2>/dev/null); do
        [ "$w" = "$icon" ] && continue
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _TOOLTIP || { echo "$w"; return; }
    done
}
override_window_up() { [ -n "$(menu_window)" ]; }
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
# frame_extents WIN: the window manager's frame around WIN, "left right top
# bottom" in pixels (empty without a frame).
frame_extents() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,; }
has_frame() { [ -n "$(frame_extents "$1")" ]; }
# frame_of WIN EXTENTS: "left top width height" of WIN with its frame; nothing
# while it is not viewable, a failure once it is gone.
frame_of() {
    local geometry x y w h l r t b
    geometry=$(xwininfo -id "$1" 2>/dev/null) || return 1
    grep -q IsViewable <<<"$geometry" || { echo; return 0; }
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
    y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
    w=$(awk '/Width:/ {print $2}' <<<"$geometry")
    h=$(awk '/Height:/ {print $2}' <<<"$geometry")
    read -r l r t b <<<"${2:-0 0 0 0}"
    echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}
# near A B: within a pixel of each other.
near() { [ $(($1 - $2)) -ge -1 ] && [ $(($1 - $2)) -le 1 ]; }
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
# Looked for in a loop of its own: the last look that found nothing tells
# how soon after its mapping the first place below is taken.
popup="" end=$(($(date +%s%N) + 15000000000))
while :; do
    last_look=$(date +%s%N)
    popup=$(popup_window)
    [ -n "$popup" ] && break
    [ "$last_look" -lt "$end" ] || fail "no pop-up after playing a track"
    sleep 0.01
done
xprop -id "$popup" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR ||
    fail "the pop-up has a taskbar button"
# Places are those of the window's frame (openbox draws one), as the player
# reckons them.
extents=$(frame_extents "$popup")
start=$(date +%s%N)
first_top="" min_top=99999 right=0 bottom=0 gone_ms="" top_ms="" pause_ms=""
while :; do
    now_ms=$((($(date +%s%N) - start) / 1000000))
    read -r x y w h < <(frame_of "$popup" "$extents") || { gone_ms=$now_ms; break; }
    if [ -n "$x" ]; then
        [ -z "$first_top" ] && first_top=$y first_ms=$((($(date +%s%N) - last_look) / 1000000))
        if [ "$y" -lt "$min_top" ]; then
            min_top=$y top_ms=$now_ms right=$((x + w)) bottom=$((y + h))
        elif [ "$y" -gt "$min_top" ] && [ -z "$pause_ms" ]; then
            pause_ms=$((now_ms - top_ms))  # the first step down
        fi
    fi
    [ "$now_ms" -lt 12000 ] || break
    sleep 0.01
done
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
echo "pop-up (frame $extents): first top $first_top, highest top $min_top, right edge $right," \
    "bottom at the top $bottom, paused ${pause_ms:-?} ms, gone after ${gone_ms:-never} ms"
[ -n "$gone_ms" ] || fail "the pop-up did not go away"
# About 4.2 s: 0.5 s, the rise, 3 s, the fall; a loaded machine stretches the steps.
[ "$gone_ms" -ge 3000 ] && [ "$gone_ms" -le 10000 ] || fail "the pop-up lasted ${gone_ms} ms"
# Created 10 twips below the bottom edge. Openbox keeps a part of every frame
# on the screen, so there the frame's title bar peeks out; the window itself
# starts below the edge.
read -r _ _ frame_top _ <<<"$extents"
# Only a first place taken within 400 ms of the mapping shows the start: the
# first step comes 500 ms after the pop-up was made (a loaded machine may be
# later than that).
if [ "$first_ms" -lt 400 ]; then
    [ $((first_top + frame_top)) -ge "$screen_h" ] ||
        fail "the pop-up started at $first_top (frame), not below the screen"
else
    echo "skipped: the first place was taken ${first_ms} ms after the pop-up was mapped"
fi
# The rise ends with the bottom edge no more than 10 twips below the screen's,
# one step of 50 twips (3.3 px) before it was more.
[ "$bottom" -ge $((screen_h - 4)) ] && [ "$bottom" -le $((screen_h + 1)) ] ||
    fail "the pop-up paused with its bottom edge at $bottom, not at the screen's $screen_h"
# The right edge 100 twips (7 px) in from the screen's.
[ "$right" -ge $((screen_w - 8)) ] && [ "$right" -le $((screen_w - 6)) ] ||
    fail "the pop-up's right edge is at $right, not 7 px in from $screen_w"
# The pause is measured between samples taken every 10 ms or so; only a
# generous bound here, so that a loaded machine does not trip it.
[ -n "$pause_ms" ] && [ "$pause_ms" -ge 2500 ] && [ "$pause_ms" -le 6000 ] ||
    fail "the pop-up paused ${pause_ms:-never} ms, not about 3000"
echo "ok: the pop-up rose at the bottom right, paused, and went away"

# --- a pop-up shown in its pause, after a rise made hidden ----------------------
# With pop-ups off the announcement runs its course unseen, by the window's
# inner size; shown in its pause, the pop-up moves up by its frame's height.
read -r px py _ _ < <(frame_of "$win" "")
xdotool mousemove $((px + 48)) $((py + 100)) click 1  # Options
options_window() { xdotool search --onlyvisible --name '^Options$' 2>/dev/null | head -1; }
has_options() { [ -n "$(options_window)" ]; }
poll 5 has_options || fail "the Options button showed no Options window"
options=$(options_window)
poll 3 has_frame "$options" || fail "the Options window got no frame"
sleep 0.3
read -r ox oy _ _ < <(frame_of "$options" "")
toggle_popups() { xdotool mousemove $((ox + 20)) $((oy + 22)) click 1; }
toggle_popups  # off
sleep 0.3
mpris org.mpris.MediaPlayer2.Player.OpenUri "file://$work/tone.mp3" || fail "OpenUri failed"
# 0.5 s and some 0.3 s of steps later the rise is over; the pause lasts 3 s.
sleep 1.2
has_popup && fail "a pop-up showed with pop-ups off"
toggle_popups  # on
mpris org.mpris.MediaPlayer2.Player.OpenUri "file://$work/tone.mp3" || fail "OpenUri failed"
poll 3 has_popup || fail "no pop-up once pop-ups were on again"
popup=$(popup_window)
poll 3 has_frame "$popup" || fail "the pop-up got no frame"
sleep 0.2
read -r _ y1 _ h < <(frame_of "$popup" "$extents")
sleep 0.3
read -r _ y2 _ _ < <(frame_of "$popup" "$extents")
if [ "$y1" != "$y2" ] || [ $((y1 + frame_top)) -ge "$screen_h" ]; then
    # A machine too slow for the 3 s: the pop-up was rising or sinking when
    # shown, or the first one had gone and this one was made afresh.
    echo "skipped: the pop-up was not in its pause when shown (top $y1, then $y2)"
else
    echo "pop-up shown in its pause: bottom edge at $((y1 + h))"
    [ $((y1 + h)) -ge $((screen_h - 4)) ] && [ $((y1 + h)) -le $((screen_h + 1)) ] ||
        fail "shown in its pause, the pop-up's bottom edge is at $((y1 + h)), not at $screen_h"
    echo "ok: a pop-up shown in its pause stands where a framed rise ends"
fi
gone() { ! has_popup; }
poll 10 gone || fail "the pop-up shown in its pause did not go away"

# --- the tag and credits windows, centred by their outer size ------------------
# The song line, double-clicked, shows the tag window, centred on the screen.
read -r px py _ _ < <(frame_of "$win" "")
xdotool mousemove $((px + 252)) $((py + 32)) click --repeat 2 --delay 80 1
tag_window() { xdotool search --onlyvisible --name '^ID3 Tag$' 2>/dev/null | head -1; }
has_tag_window() { [ -n "$(tag_window)" ]; }
poll 5 has_tag_window || fail "a double-click on the song line showed no tag window"
tag=$(tag_window)
poll 3 has_frame "$tag" || fail "the tag window got no frame"
sleep 0.3  # the player re-centres it once it knows the frame
read -r x y w h < <(frame_of "$tag" "$(frame_extents "$tag")")
echo "tag window: frame at $x,$y, $w x $h"
near "$x" $(((screen_w - w) / 2)) && near "$y" $(((screen_h - h) / 2)) ||
    fail "the tag window is not centred by its outer size ($x,$y for $w x $h)"
echo "ok: the tag window is centred by its outer size"

# --- Credits from the icon's menu, placed by their outer size -----------------
press_icon 3
xdotool mouseup 3
poll 3 override_window_up || fail "no menu from the icon"
# At the pointer: the menu's top or bottom edge is where the button came up,
# and it spans the pointer across (Qt turns a menu that would leave the
# screen upwards and moves it in from the edge).
eval "$(xdotool getmouselocation --shell)"
read -r mx my mw mh < <(frame_of "$(menu_window)" "")
{ [ "$mx" -le "$X" ] && [ "$X" -le $((mx + mw)) ]; } && { near "$my" "$Y" || near $((my + mh)) "$Y"; } ||
    fail "the icon's menu opened at $mx,$my ($mw x $mh), not at the pointer $X,$Y"
echo "ok: the icon's menu opens at the pointer"
xdotool key Up Up Up Up Return  # from the last entry up: Exit, Restore, Options, Credits
credits_window() { xdotool search --onlyvisible --name '^Credits$' 2>/dev/null | head -1; }
has_credits() { [ -n "$(credits_window)" ]; }
poll 5 has_credits || fail "Credits from the icon's menu showed no credits window"
credits=$(credits_window)
poll 3 has_frame "$credits" || fail "the credits window got no frame"
sleep 0.3
read -r x y w h < <(frame_of "$credits" "$(frame_extents "$credits")")
echo "credits: frame at $x,$y, $w x $h"
# Centred across, a fifth of the free height above.
near "$x" $(((screen_w - w) / 2)) && near "$y" $(((screen_h - h) / 5)) ||
    fail "the credits window is not placed by its outer size ($x,$y for $w x $h)"
echo "ok: the credits window is placed by its outer size"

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
