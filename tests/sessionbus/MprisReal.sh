#!/usr/bin/env bash
# The running player driven over its media-player interface on a session bus
# of its own, as media keys and desktop media widgets drive it. Run inside
# scripts/headless-session.
#
#   MprisReal.sh VESK_BINARY
#
# Before that it starts the player without a session bus, which must not
# matter. It also starts the player as a Wayland session with XWayland would: no Qt
# platform chosen, XDG_SESSION_TYPE=wayland and WAYLAND_DISPLAY set (to a
# socket that is not there). Qt would try Wayland first; the player must
# choose X itself, and Qt then never looks for its Wayland plugin.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
if [ "${1:-}" != --inside ]; then
    # First without any session bus, as on a CI machine: the player comes up
    # and says nothing about the missing bus.
    bare=$(mktemp -d "${TMPDIR:-/tmp}/vesk-nobus.XXXXXX")
    mkdir -m 700 "$bare/run"
    cp "$1" "$bare/vesk"
    env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$bare/run" QT_QPA_PLATFORM=xcb \
        "$bare/vesk" >"$bare/vesk.log" 2>&1 &
    bare_pid=$!
    shown=""
    poll 10 has_player --pid "$bare_pid" && shown=yes
    sleep 0.3
    kill -TERM "$bare_pid" 2>/dev/null; wait "$bare_pid" 2>/dev/null
    words=$(grep -iE 'QDBus|D-Bus|session bus' "$bare/vesk.log")
    rm -rf "$bare"
    [ -n "$shown" ] || { echo "FAIL: without a session bus the player did not come up" >&2; exit 1; }
    [ -z "$words" ] || { echo "FAIL: without a session bus the player says: $words" >&2; exit 1; }
    exec dbus-run-session -- "$0" --inside "$@"
fi
shift
xtest_begin mpris
name=org.mpris.MediaPlayer2.vesk
call() { gdbus call --session --dest $name --object-path /org/mpris/MediaPlayer2 --method "$@"; }
player() { call org.mpris.MediaPlayer2.Player."$1" "${@:2}" >/dev/null || fail "$1 failed"; }
get() { call org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"; }
status_is() { [ "$(get PlaybackStatus)" = "(<'$1'>,)" ]; }
title_is() { get Metadata | grep -qF "'xesam:title': <'$1'>"; }

# Two short tracks with ID3v1 tags; A's album is longer than the 30 bytes
# of its ID3v1 copy, and whole in the ID3v2 tag lame writes beside it.
long_album="Album A, whose name is longer than thirty bytes"
sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 8 sine 440 gain -12 || fail "sox"
lame --quiet -b 128 --cbr --tt "Title A" --ta "Artist A" --tl "$long_album" --add-id3v2 \
    "$work/tone.wav" "$work/A.mp3" || fail "lame"
lame --quiet -b 128 --cbr --tt "Title B" --ta "Artist B" --tl "Album B" --id3v1-only \
    "$work/tone.wav" "$work/B.mp3" || fail "lame"

dbus-monitor --session "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='/org/mpris/MediaPlayer2'" \
    >"$work/signals.log" 2>&1 &
pids+=($!)
cp "$1" "$work/vesk"  # settings.ini is looked for beside the executable
(unset QT_QPA_PLATFORM; export WAYLAND_DISPLAY=vesk-no-such-socket XDG_SESSION_TYPE=wayland
 exec "$work/vesk") >"$work/vesk.log" 2>&1 &
vesk_pid=$!
pids+=($vesk_pid)
owned() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner $name | grep -q true; }
poll 20 owned || fail "the player did not take the bus name $name"

grep -i 'platform plugin "wayland"' "$work/vesk.log" && fail "Qt tried Wayland first"
[ "$(call org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 Identity)" = "(<'Vesk'>,)" ] ||
    fail "Identity"
# The desktop's media controls find the menu entry, and its icon, by this id.
[ "$(call org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 DesktopEntry)" = \
    "(<'org.vesk.Vesk'>,)" ] || fail "DesktopEntry"
status_is Stopped || fail "not Stopped at start: $(get PlaybackStatus)"

# A track starts: PropertiesChanged tells it, with the track's name.
player OpenUri "file://$work/A.mp3"
poll 10 status_is Playing || fail "OpenUri did not start the track: $(get PlaybackStatus)"
title_is "Title A" || fail "Metadata: $(get Metadata)"
get Metadata | grep -qF "'xesam:artist': <['Artist A']>" || fail "artist: $(get Metadata)"
get Metadata | grep -qF "'xesam:album': <'$long_album'>" || fail "album: $(get Metadata)"
get Metadata | grep -qF "'xesam:url': <'file://$work/A.mp3'>" || fail "url: $(get Metadata)"
announced() { grep -q 'string "Title A"' "$work/signals.log" && grep -q 'string "Playing"' "$work/signals.log"; }
poll 5 announced || { cat "$work/signals.log" >&2; fail "no PropertiesChanged naming the track"; }

player OpenUri "file://$work/B.mp3"
poll 10 title_is "Title B" || fail "second track: $(get Metadata)"

# PlayPause pauses and resumes; the position stands still while paused.
player PlayPause
poll 5 status_is Paused || fail "PlayPause did not pause: $(get PlaybackStatus)"
p1=$(get Position)
sleep 0.3
[ "$(get Position)" = "$p1" ] || fail "position moves while paused"
player PlayPause
poll 5 status_is Playing || fail "PlayPause did not resume: $(get PlaybackStatus)"

# Next after the last entry comes round to the first.
player Next
poll 10 title_is "Title A" || fail "Next did not advance: $(get Metadata)"

# Volume goes to the volume slider's decibel scale and back.
call org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player Volume '<0.5>' >/dev/null ||
    fail "setting Volume"
v=$(get Volume | tr -dc '0-9.')
awk -v v="$v" 'BEGIN { exit !(v > 0.49 && v < 0.51) }' || fail "Volume reads $v after 0.5"
grep -q 'string "Volume"' "$work/signals.log" || fail "no PropertiesChanged for Volume"

player Stop
poll 5 status_is Stopped || fail "Stop: $(get PlaybackStatus)"

call org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit"
poll 10 ended "$vesk_pid" || fail "Quit did not end the player"
echo "media keys work"
