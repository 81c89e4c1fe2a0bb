#!/usr/bin/env bash
# The running player driven by the keyboard alone, and by the mouse's other
# buttons, on a headless desktop with a sound server:
#   - the song line is in the Tab order, and Return or Space on it show the
#     tag window, as a double-click does;
#   - Return presses the focused button, as Space does;
#   - the volume's arrow keys step 2 dB and are heard at once: three presses
#     and the tone on the sound server is 6 dB lower; a reader reads -6;
#   - a right or a middle click on "Min" leaves the volume where it is; a left
#     one takes it to -40 dB.
# Run inside scripts/headless-session.
#
#   KeyboardReal.sh VESK_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ "${1:-}" != --inside ]; then
    exec dbus-run-session -- "$0" --inside "$@"
fi
shift
xtest_begin keys
cp "$1" "$work/vesk"
xtest_song "$work/song.mp3" 60 --tt "A Song" --ta "An Artist"
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/vesk" "$work/song.mp3" \
    >"$work/vesk.log" 2>&1 &
pids+=($!)
atspi "Volume" >/dev/null || fail "could not read the player"
wid=$(player_window)
[ -n "$wid" ] || fail "no player window"
to_player() { xdotool windowfocus --sync "$wid" 2>/dev/null; sleep 0.2; }
press() { xdotool key --clearmodifiers "$@"; sleep 0.3; }
shown() { [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }
gone() { ! shown "$1"; }
focused_is() { [ "$(atspi --focused)" = "$1" ]; }
song="Song, Enter shows its tag"

# The song line: one Shift+Tab back from Options; Return, then Space.
to_player
atspi --focus "Options" || fail "Options took no focus"
press shift+Tab
focused_is "$song" || fail "Shift+Tab from Options reached '$(atspi --focused)', not the song line"
press Return
poll 5 shown "ID3 Tag" || fail "Return on the song line did not show the tag window"
atspi --press "Hide the tag window" || fail "could not hide the tag window"
poll 5 gone "ID3 Tag" || fail "the tag window stayed"
to_player
atspi --focus "$song" || fail "the song line took no focus"
press space
poll 5 shown "ID3 Tag" || fail "Space on the song line did not show the tag window"

# A button: Return presses it.
to_player
atspi --focus "Options" || fail "Options took no focus"
press Return
poll 5 shown "Options" || fail "Return on the Options button did not show the Options window"

# RMS of what the sound server plays for a second, in dB; nothing when the
# sound server dropped the recorder (it may under a heavy load).
level() {
    parec -d "$VESK_NULL_SINK.monitor" --file-format=wav "$work/$1.wav" &
    local rec=$!
    sleep 1.2
    kill -0 "$rec" 2>/dev/null || return 0
    kill -INT "$rec" 2>/dev/null
    wait "$rec" 2>/dev/null
    sox "$work/$1.wav" -n trim 0.2 stats 2>&1 | awk '/RMS lev dB/ { print $4 }'
}

# The volume: three arrow keys, 6 dB down, heard and read so.
to_player
atspi --focus "Volume" || fail "the volume took no focus"
before=$(level before)
press Left Left Left
sleep 0.5  # what the sound server still holds of the louder tone
after=$(level after)
if [ -n "$before" ] && [ -n "$after" ]; then
    awk -v b="$before" -v a="$after" 'BEGIN { d = a - b; exit !(d > -7 && d < -5) }' ||
        fail "three Left keys changed the level from $before to $after dB, not by -6 dB"
else
    echo "note: the sound server dropped the recorder; what was heard is not checked" >&2
fi
value=$(atspi --value "Volume")
[ "$value" = "-6.0" ] || fail "a reader reads the volume as $value, not -6 (dB)"

# The captions: only the left button clicks.
read -r x y <<<"$(atspi --centre "Volume to its minimum")" || fail "no Min caption"
for button in 3 2; do
    xdotool mousemove "$x" "$y" click "$button"
    sleep 0.3
    xdotool key Escape  # a menu, should one have come up
    value=$(atspi --value "Volume")
    [ "$value" = "-6.0" ] || fail "button $button on Min moved the volume to $value dB"
done
xdotool mousemove "$x" "$y" click 1
sleep 0.3
value=$(atspi --value "Volume")
[ "$value" = "-40.0" ] || fail "a left click on Min left the volume at $value dB"
echo "the song line, buttons and volume by the keys; captions by the left button only"
