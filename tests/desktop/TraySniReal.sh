#!/usr/bin/env bash
# The player on a desktop whose tray is a StatusNotifierItem host, the kind of
# tray the larger desktops and the Wayland panels have: run inside
# scripts/headless-session --no-tray, which gives it an X server and a sound
# server but no XEmbed tray.
#
#   TraySniReal.sh VESK_BINARY
#
# Starts a session bus, a window manager (minimising needs one), the watcher
# that icons register with and a host that draws them; then the player. The
# host must find the player's menu over the bus and draw it, and its clicks
# must reach the player. Stops every process it started.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
if [ "${1:-}" != --inside ]; then
    exec dbus-run-session -- "$0" --inside "$@"
fi
shift
vesk_built=$1
xtest_begin tray-sni

export QT_QPA_PLATFORM=xcb
cp "$vesk_built" "$work/vesk"

xtest_window_manager

bus() { gdbus call --session "$@" 2>/dev/null; }
watcher() {
    bus --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher "$1"
}
watcher_up() {
    bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher | grep -q true
}
host_up() { watcher IsStatusNotifierHostRegistered | grep -q true; }
status-notifier-watcher >"$work/watcher.log" 2>&1 &
pids+=($!)
poll 10 watcher_up || fail "no StatusNotifierWatcher on the bus"
gtk-sni-tray-standalone --bottom --end -s 32 >"$work/host.log" 2>&1 &
pids+=($!)
poll 10 host_up || fail "no StatusNotifierItem host registered"

"$work/vesk" >"$work/vesk.log" 2>&1 &
vesk_pid=$!
pids+=($vesk_pid)
poll 10 has_player || fail "the player window did not appear"
win=$(player_window)
# Registered as the player's bus name; Qt serves the item at /StatusNotifierItem.
item() { watcher RegisteredStatusNotifierItems | grep -o "':[0-9.]*" | head -1 | tr -d "'"; }
has_item() { [ -n "$(item)" ]; }
poll 10 has_item || fail "the player registered no icon with the watcher"
name=$(item)
echo "ok: icon registered as $name"

# --- the menu, as the host reads it -------------------------------------------
menu_path=$(bus --dest "$name" --object-path /StatusNotifierItem \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu |
    grep -o "'/[^']*'" | tr -d "'")
[ -n "$menu_path" ] && [ "$menu_path" != /NO_DBUSMENU ] || fail "the icon exports no menu ($menu_path)"
layout=$(bus --dest "$name" --object-path "$menu_path" --method com.canonical.dbusmenu.GetLayout \
    -- 0 -1 "[]") || fail "Getting the menu's layout failed"
# Every entry's label, in the order of the layout: the Playback entries nest
# inside it, so they come right after it.
labels=$(grep -o "'label': <'[^']*'>" <<<"$layout" | sed "s/'label': <'\(.*\)'>/\1/" | paste -sd,)
[ "$labels" = "Playback,Play,Stop,Pause,Next,Previous,Credits,Options,Restore,Exit" ] ||
    fail "the exported menu holds $labels"
grep -q "'type': <'separator'>" <<<"$layout" || fail "the exported menu has no separator"
echo "ok: the exported menu holds $labels"

# An entry chosen in the host's menu runs its command: Credits, by its id.
credits_id=$(grep -o "([0-9]*, {'enabled': <true>, 'label': <'Credits'>" <<<"$layout" | tr -dc 0-9)
[ -n "$credits_id" ] || fail "no id for Credits"
bus --dest "$name" --object-path "$menu_path" --method com.canonical.dbusmenu.Event \
    -- "$credits_id" clicked "<0>" 0 >/dev/null || fail "the menu took no event"
credits_up() { xdotool search --onlyvisible --name '^Credits$' >/dev/null 2>&1; }
poll 5 credits_up || fail "Credits chosen over the bus showed no credits window"
echo "ok: Credits chosen over the bus shows the credits window"

# --- the host's own clicks ---------------------------------------------------
# The host is a bar along the bottom edge with the icon at its right end.
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
icon_x=$((screen_w - 16)) icon_y=$((screen_h - 16))
map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ {print $3}'; }
is_mapped() { [ "$(map_state "$1")" = IsViewable ]; }
is_unmapped() { [ "$(map_state "$1")" = IsUnMapped ]; }
xdotool windowminimize "$win"
poll 3 is_unmapped "$win" || fail "minimising did not hide the window"
xdotool mousemove "$icon_x" "$icon_y" click 1
poll 5 is_mapped "$win" || fail "a left click on the icon did not bring the window back"
echo "ok: a left click on the icon restores the window"

# A right click: the host draws the player's menu; the player opens none of
# its own (no override-redirect window of the player's).
host_menu() {
    local w
    for w in $(xdotool search --onlyvisible --class gtk-sni-tray-standalone 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && echo "$w"
    done | head -1
}
own_menu() {
    local w
    for w in $(xdotool search --onlyvisible --class vesk 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
has_host_menu() { [ -n "$(host_menu)" ]; }
xdotool mousemove "$icon_x" "$icon_y" click 3
poll 5 has_host_menu || fail "a right click on the icon showed no menu"
sleep 0.3
own_menu && fail "the player opened a menu of its own beside the host's"
echo "ok: a right click shows the player's menu, drawn by the host"
# Its last entry, Exit, chosen with the keyboard.
xdotool key Up Return
poll 5 ended "$vesk_pid" || fail "Exit from the host's menu did not end the player"
wait "$vesk_pid"
status=$?
[ "$status" = 0 ] || fail "Exit ended the player with status $status"
has_item && fail "the icon stayed registered after Exit"
echo "ok: Exit from the host's menu ends the player and takes the icon"
