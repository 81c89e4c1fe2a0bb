#!/usr/bin/env bash
# A later launch hands its files to the running player before it starts
# anything of Qt's GUI or connects to a display: given a display that does
# not exist, which the player itself could not start on, it still hands its
# file over (and, without files, brings the window back) and ends with 0.
# A launch that finds no player still starts as the player. Run inside
# scripts/headless-session.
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

# No player yet, and no display to be had: the launch goes on to start as
# the player and fails on the display, as it always has.
DISPLAY=:9999 "$vesk" "$work/A.mp3" >"$work/nodisplay.out" 2>&1 && fail "a player started without a display"
owned org.vesk.Vesk && fail "a launch without a display holds the name"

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
echo "later launches hand over before any display"
