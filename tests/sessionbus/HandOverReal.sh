#!/usr/bin/env bash
# A later launch hands its files to the running player before it starts
# anything of Qt's GUI or connects to a display: given a display that does
# not exist, which the player itself could not start on, it still hands its
# file over (and, without files, brings the window back) and ends with 0.
# A launch that finds no player still starts as the player. The commands of
# the menu entry's actions (--play-pause, --stop, --previous, --next) reach
# the running player the same way, and without one fail and start none. Run
# inside scripts/headless-session.
#
#   HandOverReal.sh VESK_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
[ "${1:-}" = --inside ] || exec dbus-run-session -- "$0" --inside "$@"
shift
xtest_begin handover
export QT_QPA_PLATFORM=xcb
cp "$1" "$work/vesk"
vesk=$work/vesk
xtest_window_manager

sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 8 sine 440 gain -12 || fail "sox"
lame --quiet -b 128 --cbr --tt "Handed over" --id3v1-only "$work/tone.wav" "$work/A.mp3" || fail "lame"
lame --quiet -b 128 --cbr --tt "Second" --id3v1-only "$work/tone.wav" "$work/B.mp3" || fail "lame"

# No player yet, and no display to be had: the launch goes on to start as
# the player and fails on the display, as it always has.
DISPLAY=:9999 "$vesk" "$work/A.mp3" >"$work/nodisplay.out" 2>&1 && fail "a player started without a display"
owned org.vesk.Vesk && fail "a launch without a display holds the name"

# A command for the running player finds none: it says so, fails, and starts
# no player (a display is there this time).
out=$("$vesk" --next 2>&1) && fail "vesk --next without a player succeeded"
[ "$out" = "vesk: no player is running in this session" ] || fail "vesk --next without a player: $out"
owned org.vesk.Vesk && fail "vesk --next started a player"

"$vesk" >"$work/vesk.log" 2>&1 &
pids+=($!)
poll 20 owned org.vesk.Vesk || fail "the player did not take org.vesk.Vesk"

# The later launches see no display at all.
DISPLAY=:9999 "$vesk" "$work/A.mp3" >"$work/second.out" 2>&1 ||
    fail "the hand-over without a display failed: $(cat "$work/second.out")"
poll 10 title_is "Handed over" || fail "the handed-over file was not played"
win=$(player_window) || true
[ -n "$win" ] || fail "no visible player window"
xdotool windowminimize "$win"
hidden() { [ -z "$(player_window)" ]; }
poll 5 hidden || fail "the window did not hide when minimised"
env -u DISPLAY "$vesk" >"$work/third.out" 2>&1 || fail "the launch without files failed: $(cat "$work/third.out")"
poll 5 has_player || fail "a launch without files did not bring the window back"

# The menu entry's commands reach the running player through its media
# interface, also from a launch without a display. The playlist: A, then B,
# which plays.
status_is() {
    mpris org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus |
        grep -qF "<'$1'>"
}
DISPLAY=:9999 "$vesk" "$work/B.mp3" >"$work/b.out" 2>&1 || fail "handing B over failed: $(cat "$work/b.out")"
poll 10 title_is Second || fail "B was not played"
send() {
    DISPLAY=:9999 "$vesk" "$1" >"$work/command.out" 2>&1 ||
        fail "vesk $1 failed: $(cat "$work/command.out")"
    [ ! -s "$work/command.out" ] || fail "vesk $1 said: $(cat "$work/command.out")"
}
while read -r option check expected; do
    send "$option"
    poll 5 "$check" "$expected" || fail "after vesk $option, not $expected"
done <<'END'
--previous title_is Handed over
--next title_is Second
--play-pause status_is Paused
--play-pause status_is Playing
--stop status_is Stopped
END
echo "later launches hand over before any display; the commands reach the player"
