#!/usr/bin/env bash
# The player's framed windows under a real window manager (openbox): what
# each asks its frame for, and that each comes back when the user asks for
# it again after minimising it. Run inside scripts/headless-session.
#
#   WindowFramesReal.sh VESK_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
xtest_begin frames
xtest_window_manager
cp "$1" "$work/vesk" # a folder of its own: no settings, pop-ups on
sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 30 sine 440 gain -12 || fail "sox"
lame --quiet -b 128 --cbr --tt "Frames" --ta "Openbox" "$work/tone.wav" "$work/song.mp3" || fail "lame"
QT_QPA_PLATFORM=xcb "$work/vesk" "$work/song.mp3" >"$work/vesk.log" 2>&1 &
pids+=($!)
poll 20 has_player || fail "no player window"
main=$(player_window)

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_named "$1")" ]; }
# The player window's inner place, for clicks on its controls (pixels at 96 DPI).
click_main() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove $((X + $1)) $((Y + $2)) click --repeat "${3:-1}" --delay 80 1
}
open_tag() { click_main 150 30 2; }              # a double-click on the song line
open_options() { click_main 48 100; }            # the Options button
open_add() { click_main 158 198; }               # the Add button
open_credits() {                                 # the menu, by the keyboard alone
    xdotool windowactivate --sync "$main" 2>/dev/null
    xdotool key --clearmodifiers shift+F10
    sleep 0.3
    xdotool key Down Down Return
}

motif() { xprop -id "$1" _MOTIF_WM_HINTS | sed 's/.* = //'; }
state() { xprop -id "$1" WM_STATE | sed -n 's/.*window state: //p'; }
is_state() { [ "$(state "$1")" = "$2" ]; }
# The topmost of the player's windows (a dock such as the tray host stays above all).
top_player_window() {
    local w top=
    for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do
        xprop -id "$w" WM_CLASS 2>/dev/null | grep -q '"vesk"' && top=$w
    done
    echo "$top"
}
on_top() { [ "$(($(top_player_window)))" = "$(($1))" ]; }

# Motif hints: flags (functions, decorations), functions (move 4, resize 2,
# close 32), decorations (border 2, resize handle 4, title 8). No window asks
# for a minimise or a maximise button or function.
declare -A hints=(
    ["ID3 Tag"]="0x3, 0x4, 0xa, 0x0, 0x0"
    ["Options"]="0x3, 0x4, 0xa, 0x0, 0x0"
    ["Credits"]="0x3, 0x24, 0xa, 0x0, 0x0"
    ["Add Mp3's To Playlist"]="0x3, 0x24, 0xa, 0x0, 0x0"
    ["Vesk - Current Song"]="0x3, 0x26, 0xe, 0x0, 0x0"
)
declare -A opener=(
    ["ID3 Tag"]=open_tag ["Options"]=open_options ["Credits"]=open_credits
    ["Add Mp3's To Playlist"]=open_add
)
poll 10 has_window "Vesk - Current Song" || fail "no pop-up for the track"
popup=$(window_named "Vesk - Current Song")
[ "$(motif "$popup")" = "${hints["Vesk - Current Song"]}" ] ||
    fail "pop-up asks its frame for $(motif "$popup")"
# Minimised (openbox offers the button whatever the hints): it carries on.
xdotool windowminimize "$popup"
poll 5 is_state "$popup" Normal || fail "the pop-up stays minimised"

for name in "ID3 Tag" "Options" "Credits" "Add Mp3's To Playlist"; do
    "${opener[$name]}"
    poll 5 has_window "$name" || fail "$name did not open"
    id=$(window_named "$name")
    [ "$(motif "$id")" = "${hints[$name]}" ] || fail "$name asks its frame for $(motif "$id")"
    # Fixed in size: the window manager offers no resizing or maximising.
    actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
    case "$actions" in *RESIZE* | *MAXIMIZE*) fail "$name can be resized: $actions" ;; esac
    xdotool windowminimize "$id"
    poll 5 is_state "$id" Iconic || fail "$name did not minimise"
    "${opener[$name]}"
    poll 5 is_state "$id" Normal || fail "$name stays minimised when opened again"
    poll 5 on_top "$id" || fail "$name came back beneath $(xprop -id "$(top_player_window)" WM_NAME)"
    echo "$name: asks for ${hints[$name]}; minimised, comes back on top when opened again"
done
