#!/usr/bin/env bash
# A real drop on the running player's playlist: files dragged from another
# process (bench/drag-source) over XDND, as a file manager drags them, arrive
# in the playlist in their order. Five files are dropped, the first and the
# last of them real MP3s; Previous then plays the last entry and Next, going
# round, the first. Run inside scripts/headless-session.
#
#   DropReal.sh VESK_BINARY DRAG_SOURCE
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
[ "${1:-}" = --inside ] || exec dbus-run-session -- "$0" --inside "$@"
shift
xtest_begin drop
export QT_QPA_PLATFORM=xcb
cp "$1" "$work/vesk"  # settings.ini is looked for beside the executable
source_bin=$2

said() { grep -qx "$1" "$work/source.out" 2>/dev/null; }

sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 8 sine 440 gain -12 || fail "sox"
lame --quiet -b 128 --cbr --tt First --id3v1-only "$work/tone.wav" "$work/first.mp3" || fail "lame"
lame --quiet -b 128 --cbr --tt Last --id3v1-only "$work/tone.wav" "$work/last.mp3" || fail "lame"

"$work/vesk" >"$work/vesk.log" 2>&1 &
pids+=($!)
poll 20 has_player || fail "no player window"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$(player_window)")"
# The playlist: 240, 3240 twips from the window's corner (15 twips a pixel).
list_x=$((X + 16 + 20)) list_y=$((Y + 216 + 10))

"$source_bin" 5 "$work/first.mp3" "$work/last.mp3" >"$work/source.out" 2>&1 &
pids+=($!)
poll 10 said ready || fail "the drag source did not come up"
xdotool mousemove 900 700 mousedown 1
sleep 0.3
xdotool mousemove "$list_x" "$list_y"
sleep 0.3
xdotool mousemove "$((list_x + 10))" "$((list_y + 5))"
sleep 0.3
xdotool mouseup 1
poll 10 said "drop: copy" || fail "the drop was not taken: $(cat "$work/source.out")"
poll 10 said "drag done" || fail "the player did not finish the drop: $(cat "$work/source.out")"

mpris org.mpris.MediaPlayer2.Player.Previous >/dev/null || fail "Previous"
poll 10 title_is Last || fail "the last file dropped is not the last entry"
mpris org.mpris.MediaPlayer2.Player.Next >/dev/null || fail "Next"
poll 10 title_is First || fail "the first file dropped is not the first entry"
echo "five files dropped from another process arrived in their order"
