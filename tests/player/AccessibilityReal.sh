#!/usr/bin/env bash
# The running player read from outside over AT-SPI, window by window, as a
# screen reader reads it: every control has a name it can say and says what
# it is for, and the pop-up is announced as it comes up. Run inside
# scripts/headless-session.
#
#   AccessibilityReal.sh VESK_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ "${1:-}" != --inside ]; then
    exec dbus-run-session -- "$0" --inside "$@"
fi
shift
xtest_begin a11y
# A folder of its own: settings.ini is looked for beside the executable.
cp "$1" "$work/vesk"
xtest_song "$work/song.mp3" 20 --tt "A Song" --ta "An Artist"
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/vesk" "$work/song.mp3" \
    >"$work/vesk.log" 2>&1 &
pids+=($!)
# The track's pop-up comes up with the player and is gone a few seconds on.
atspi "window:Vesk - Current Song" >"$work/popup.txt" || fail "could not read the tree"

# Each window in turn, opened as a user would: Options and Add by their
# buttons (pressed over AT-SPI), the tag window by a double-click on the song
# line, the credits from the menu by the keyboard alone. Each is read as it
# comes up: a window that has gone from the tree by the last step (seen once
# with the tag window, under a full parallel test run) still had its say.
atspi --press "Options" || fail "could not press Options"
atspi "Hide the Options window" >>"$work/tree.txt" || fail "no Options window"
atspi --press "Add files to the playlist" || fail "could not press Add"
atspi "Add the chosen file to the playlist" >>"$work/tree.txt" || fail "no add window"
wid=$(player_window)
[ -n "$wid" ] || fail "no player window"
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove $((X + 150)) $((Y + 30)) click --repeat 2 --delay 80 1
atspi "Hide the tag window" >>"$work/tree.txt" || fail "no tag window"
xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool key --clearmodifiers shift+F10
sleep 0.3
xdotool key Down Down Return
atspi "Makers" >>"$work/tree.txt" || fail "no credits window"

# window, role, name, description. A combo box says the entry it shows (its
# label is a relation on this platform). The windows are frames and dialogs
# (a "filler" a reader passes over), the pop-up a notification, spoken as it
# comes up; the volume is read in decibels.
expected=$(cat <<'ROWS'
Vesk	frame	Vesk	
Options	dialog	Options	
Add Mp3's To Playlist	dialog	Add Mp3's To Playlist	
ID3 Tag	dialog	ID3 Tag	
Credits	dialog	Credits	
Vesk - Current Song	notification	Vesk - Current Song	
Vesk - Current Song	label	An Artist	Artist
Vesk - Current Song	label	A Song	Song
Vesk	label	00:20	Duration
Vesk	label	An Artist - A Song	Song, Enter shows its tag
Vesk	label	Biterate	Caption of the bitrate
Vesk	label	Min	Volume to its minimum
Vesk	label	R	Balance to the right
Vesk	slider	Volume in decibels	Volume
Vesk	slider	Balance	Balance
Vesk	slider	Position	Position
Vesk	push button	Previous track	Previous track
Vesk	push button	Play	Play the selected track
Vesk	push button	Pause	Pause or resume
Vesk	push button	Stop	Stop
Vesk	push button	Next track	Next track
Vesk	push button	Open	Open a file
Vesk	push button	Options	Options
Vesk	push button	Remove	Remove the selected track
Vesk	list	Playlist	Playlist
Options	check box	Popups	Show the pop-up when a track starts
Options	push button	Hide	Hide the Options window
Options	push button	Save Options	Keep the options for the next run
Add Mp3's To Playlist	combo box	/	Drive
Add Mp3's To Playlist	list	Folder	Folder
Add Mp3's To Playlist	list	File	File
Add Mp3's To Playlist	push button	Add	Add the chosen file to the playlist
ID3 Tag	label	ID3 Tag	Caption of the tag
ID3 Tag	label	Tag status	Tag status
ID3 Tag	push button	Hide	Hide the tag window
ID3 Tag	label	Artist	Caption of the artist
ID3 Tag	text	Artist	Artist
ID3 Tag	text	Title	Title
ID3 Tag	text	Comment	Comment
ID3 Tag	text	Length	Length
ID3 Tag	text	Bitrate	Bitrate
Credits	label	Version 0.1	Version
Credits	label	Written by the Vesk developers.	Makers
ROWS
)
cat "$work/popup.txt" >>"$work/tree.txt"
missing=0
while IFS= read -r row; do
    grep -qxF "$row" "$work/tree.txt" || { echo "missing: $row" >&2; missing=1; }
done <<<"$expected"
# Nothing a reader reaches in any window is left without a name.
unnamed=$(awk -F'\t' '$4 != "" && $3 == ""' "$work/tree.txt")
[ -z "$unnamed" ] || { echo "unnamed: $unnamed" >&2; missing=1; }
[ "$missing" = 0 ] || { echo "--- tree" >&2; cat "$work/tree.txt" >&2; fail "names"; }

# The pop-up is spoken as it comes up: a reader sees a notification show.
# The one of the start goes first; the pop-up of the track played next comes.
popup_gone() { [ -z "$(xdotool search --onlyvisible --name '^Vesk - Current Song$' 2>/dev/null)" ]; }
poll 15 popup_gone || fail "the pop-up of the start did not go"
/usr/bin/python3 "$here/atspi-shown.py" 15 notification "Vesk - Current Song" >"$work/shown.txt" &
listener=$!
pids+=($listener)
listening() { grep -q listening "$work/shown.txt"; }
poll 10 listening || fail "the listener did not start"
sleep 0.5  # the player learns of the new listener from the registry
atspi --press "Play the selected track" || fail "could not press Play"
wait "$listener" || fail "a reader saw no notification come up with the next track's pop-up"
echo "every control named and described, window by window; the pop-up announced"
