#!/usr/bin/env bash
# The player's framed windows under real window managers: what each asks its
# frame for, what the frame then offers, and (under openbox) that a window
# minimised with the frame's button comes back when the user asks for it
# again. Run inside scripts/headless-session.
#
#   WindowFramesReal.sh VESK_BINARY openbox    openbox on the session's X
#       server: hints, allowed actions, minimise and restore of every window;
#   WindowFramesReal.sh VESK_BINARY xwayland   weston's XWayland, whose frames
#       follow the hints: the Options, add and pop-up windows show a close
#       box and nothing else.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
# A bus of its own: the xwayland mode presses buttons over AT-SPI.
[ "${3:-}" = --inside ] || exec dbus-run-session -- "$0" "$1" "$2" --inside
mode=$2
xtest_begin "frames-$mode"
cp "$1" "$work/vesk" # a folder of its own: no settings, pop-ups on
xtest_song "$work/song.mp3" 30 --tt "Frames" --ta "Window manager"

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
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_named "$1")" ]; }
motif() { xprop -id "$1" _MOTIF_WM_HINTS | sed 's/.* = //'; }
expect_hints() {
    [ "$(motif "$2")" = "${hints[$1]}" ] || fail "$1 asks its frame for $(motif "$2")"
}

if [ "$mode" = xwayland ]; then
    xtest_weston_xwayland
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/vesk" "$work/song.mp3" \
        >"$work/vesk.log" 2>&1 &
    pids+=($!)
    poll 20 has_player || fail "no player window on XWayland"
    atspi --press "Options" || fail "could not press Options"
    atspi --press "Add files to the playlist" || fail "could not press Add"
    for name in "Vesk - Current Song" "Options" "Add Mp3's To Playlist"; do
        poll 10 has_window "$name" || fail "$name did not open"
        id=$(window_named "$name")
        expect_hints "$name" "$id"
        # weston frames the window in a window of its own and draws its
        # buttons there, at the right end of the title bar: a close box (an
        # X, one run of dark columns), and a maximise box would be a second.
        frame=$(xwininfo -id "$id" -children | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
        read -r left top width < <(xwininfo -id "$id" |
            awk '/Relative upper-left X/ { x = $NF } /Relative upper-left Y/ { y = $NF }
                 /Width:/ { w = $NF } END { print x, y, w }')
        count_buttons() {
            import -window "$frame" -crop "80x18+$((left + width - 80))+$((top - 20))" +repage \
                -colorspace gray -depth 8 "$work/buttons.txt" 2>/dev/null || return 1
            buttons=$(awk -F'[,:() ]+' 'NR > 1 && $3 < 90 { dark[$1] = 1 }
                END { for (x = 0; x < 80; x++) { if (dark[x] && !dark[x - 1]) n++ } print n + 0 }' \
                "$work/buttons.txt")
            [ "$buttons" -gt 0 ]
        }
        # The frame is drawn some time after the window is mapped.
        poll 5 count_buttons || fail "no buttons on $name's frame"
        [ "$buttons" = 1 ] || fail "weston draws $buttons buttons on $name's frame"
        echo "XWayland: $name asks for ${hints[$name]}; its frame shows a close box only"
    done
    exit 0
fi

xtest_window_manager
QT_QPA_PLATFORM=xcb "$work/vesk" "$work/song.mp3" >"$work/vesk.log" 2>&1 &
pids+=($!)
poll 20 has_player || fail "no player window"
main=$(player_window)

# The player window's inner place, for clicks on its controls (pixels at 96 DPI).
click_main() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove $((X + $1)) $((Y + $2)) click --repeat "${3:-1}" --delay 80 1
}
open_tag() { click_main 150 30 2; } # a double-click on the song line
open_options() { click_main 48 100; } # the Options button
open_add() { click_main 158 198; } # the Add button
open_credits() { # the menu, by the keyboard alone
    xdotool windowactivate --sync "$main" 2>/dev/null
    xdotool key --clearmodifiers shift+F10
    sleep 0.3
    xdotool key Down Down Return
}
declare -A opener=(
    ["ID3 Tag"]=open_tag ["Options"]=open_options ["Credits"]=open_credits
    ["Add Mp3's To Playlist"]=open_add
)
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

poll 10 has_window "Vesk - Current Song" || fail "no pop-up for the track"
popup=$(window_named "Vesk - Current Song")
expect_hints "Vesk - Current Song" "$popup"
# Minimised (openbox offers the button whatever the hints say): it carries on.
xdotool windowminimize "$popup"
poll 5 is_state "$popup" Normal || fail "the pop-up stays minimised"

for name in "ID3 Tag" "Options" "Credits" "Add Mp3's To Playlist"; do
    "${opener[$name]}"
    poll 5 has_window "$name" || fail "$name did not open"
    id=$(window_named "$name")
    expect_hints "$name" "$id"
    # Fixed in size: the window manager offers no resizing or maximising.
    actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
    case "$actions" in *RESIZE* | *MAXIMIZE*) fail "$name can be resized: $actions" ;; esac
    xdotool windowminimize "$id"
    poll 5 is_state "$id" Iconic || fail "$name did not minimise"
    "${opener[$name]}"
    poll 5 is_state "$id" Normal || fail "$name stays minimised when opened again"
    poll 5 on_top "$id" || fail "$name came back beneath $(xprop -id "$(top_player_window)" WM_NAME)"
    echo "openbox: $name asks for ${hints[$name]}; minimised, comes back on top when opened again"
    # Out of the way of the clicks on the player window that open the next one.
    xdotool windowminimize "$id"
    poll 5 is_state "$id" Iconic || fail "$name did not minimise again"
done
