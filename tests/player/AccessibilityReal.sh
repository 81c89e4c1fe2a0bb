#!/usr/bin/env bash
# The running player read from outside over AT-SPI, as a screen reader reads
# it: each control carries its description, and keeps its own name. Run inside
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
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/vesk" >"$work/vesk.log" 2>&1 &
pids+=($!)
/usr/bin/python3 "$here/atspi-controls.py" Playlist >"$work/tree.txt" || fail "could not read the tree"

# role, name, description: names are the captions and texts the window shows.
expected=$(cat <<'ROWS'
label		Current time
label		Duration
label		Song
label	Biterate	Caption of the bitrate
label		Bitrate
label		Frequency
label		Channel mode
label	Min	Volume to its minimum
label	R	Balance to the right
scroll bar		Volume
scroll bar		Balance
scroll bar		Position
push button	<|	Previous track
push button	Play	Play the selected track
push button	Pause	Pause or resume
push button	Stop	Stop
push button	|>	Next track
push button	Open	Open a file
push button	Options	Options
push button	Remove	Remove the selected track
list		Playlist
ROWS
)
missing=0
while IFS= read -r row; do
    # A scroll bar's name is its value on some versions: match role and description.
    role=${row%%	*}
    description=${row##*	}
    if [ "$role" = "scroll bar" ]; then
        grep -qP "^scroll bar\t[^\t]*\t\Q$description\E$" "$work/tree.txt"
    else
        grep -qxF "$row" "$work/tree.txt"
    fi || { echo "missing: $row" >&2; missing=1; }
done <<<"$expected"
[ "$missing" = 0 ] || { echo "--- tree" >&2; cat "$work/tree.txt" >&2; fail "descriptions"; }
echo "all controls described"
