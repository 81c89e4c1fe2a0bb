#!/usr/bin/env bash
# Launches of the real player from a command line or a file manager, as
# `vesk [FILE|file:URI]...`, on a session bus of their own: the first launch is
# the player and plays its file; later launches hand their files to it (or
# bring its window back) and end; without a session bus every launch is a
# player of its own. Run inside scripts/headless-session.
#
#   SingleInstanceReal.sh VESK_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
[ "${1:-}" = --inside ] || exec dbus-run-session -- "$0" --inside "$@"
shift
xtest_begin launch
export QT_QPA_PLATFORM=xcb
cp "$1" "$work/vesk"  # settings.ini is looked for beside the executable
vesk=$work/vesk
xtest_window_manager

windows() { xwininfo -root -tree 2>/dev/null | grep -c '"Vesk": ("vesk"'; }
ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The options, before any window or bus.
out=$("$vesk" --help) || fail "--help exited $?"
grep -qF "usage: vesk [FILE|file:URI]..." <<<"$out" || fail "--help: $out"
"$vesk" --version | grep -qE "^vesk [0-9]+\.[0-9]+" || fail "--version: $("$vesk" --version)"
"$vesk" --no-such-option >"$work/bad.out" 2>"$work/bad.err"
rc=$?
[ "$rc" = 2 ] || fail "an unknown option exited $rc"
[ ! -s "$work/bad.out" ] && grep -qF "usage: vesk" "$work/bad.err" || fail "unknown option: $(cat "$work/bad.err")"

sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 8 sine 440 gain -12 || fail "sox"
mp3() { lame --quiet -b 128 --cbr --tt "$2" --id3v1-only "$work/tone.wav" "$1" || fail "lame"; }
mp3 "$work/first song.mp3" "First"
mp3 "$work/A.mp3" "Title A"
mp3 "$work/B.mp3" "Title B"
# A name that is no UTF-8 ("caf" and the Latin-1 byte of e acute).
mp3 "$work/caf"$'\xe9'".mp3" "Latin-1 name"

# The first launch is the player: it plays the file it was given, named by a
# URI as a file manager names it.
"$vesk" "file://$work/first%20song.mp3" >"$work/vesk.log" 2>&1 &
first=$!
pids+=($first)
poll 20 owned org.vesk.Vesk || fail "the first launch did not take org.vesk.Vesk"
poll 10 title_is First || fail "the first launch did not play its file"
[ "$(windows)" = 1 ] || fail "$(windows) player windows after the first launch"

# A second launch hands its files over and ends: the first is played, the
# missing one and one the playlist would not take (no "." in its path)
# reported and left out.
cp "$work/A.mp3" "$work/nodot"
start=$(ms)
"$vesk" "$work/A.mp3" "$work/missing.mp3" "$work/nodot" "$work/B.mp3" >"$work/second.out" 2>"$work/second.err"
rc=$? took=$(( $(ms) - start ))
echo "second launch handed its files over and ended in $took ms"
[ "$rc" = 0 ] || fail "the second launch exited $rc: $(cat "$work/second.err")"
grep -q "missing.mp3" "$work/second.err" || fail "the missing file was not reported: $(cat "$work/second.err")"
case $work in
*.*) ;;  # every path in this folder has a "."
*) grep -q "nodot' left out" "$work/second.err" || fail "the file without a '.' was not reported: $(cat "$work/second.err")" ;;
esac
[ "$took" -lt 3000 ] || fail "the second launch took $took ms"
poll 10 title_is "Title A" || fail "the handed-over file was not played"
[ "$(windows)" = 1 ] || fail "$(windows) player windows after the second launch"
[ "$(pgrep -c -f "^$work/vesk")" = 1 ] || fail "$(pgrep -c -f "^$work/vesk") players running"

# Next goes on to the file handed over after it: both were appended in order.
mpris org.mpris.MediaPlayer2.Player.Next >/dev/null || fail "Next"
poll 10 title_is "Title B" || fail "the second handed-over file is not next"

# A name that is no UTF-8, percent-encoded byte for byte.
"$vesk" "file://$work/caf%E9.mp3" 2>>"$work/second.err" || fail "the Latin-1 name launch failed"
poll 10 title_is "Latin-1 name" || fail "the file with a Latin-1 name was not played"

# A launch without files brings the hidden window back.
win=$(player_window) || true
[ -n "$win" ] || fail "no visible player window"
xdotool windowminimize "$win"
hidden() { [ -z "$(player_window)" ]; }
poll 5 hidden || fail "the window did not hide when minimised"
"$vesk" || fail "the launch without files failed"
poll 5 has_player || fail "a launch without files did not bring the window back"
[ "$(pgrep -c -f "^$work/vesk")" = 1 ] || fail "$(pgrep -c -f "^$work/vesk") players running"

# Without a session bus each launch is a player of its own.
kill -TERM "$first"; wait "$first" 2>/dev/null
bare=$work/bare
mkdir -m 700 "$bare"
for n in 1 2; do
    env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$bare" "$vesk" >>"$work/vesk.log" 2>&1 &
    pids+=($!)
done
two() { [ "$(windows)" = 2 ]; }
poll 20 two || fail "without a session bus $(windows) players came up, not 2"
echo "one player per session"
