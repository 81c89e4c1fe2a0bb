#!/usr/bin/env bash
# ./run as a user runs it on a machine with no display, once everything is
# installed and built: it installs nothing, builds nothing, prints its two
# lines and nothing else, serves the virtual desktop over VNC on loopback
# only and to the holder of the password it prints alone, keeps its display
# to clients with the cookie of a private authority file, shows the player there (after the "Sound Card Test" box, as there is
# no sound server) with its icon in the tray, and a Ctrl+C leaves no process
# of it behind.
#
#   RunHeadless.sh SOURCE_DIR BUILD_DIR
#
# apt-get and sudo are replaced by stubs that note the call and fail, so the
# test needs no network and installs nothing whatever happens. A background
# job starts with Ctrl+C ignored; the default is put back, as a terminal has it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
src=$1
build=$2
xtest_begin run-headless

# Every process ./run starts inherits this mark; /proc finds them all, even
# one that left ./run's session.
mark="vesk-run-test-$$-$RANDOM"
marked() {
    local env pid
    for env in /proc/[0-9]*/environ; do
        pid=${env#/proc/}
        pid=${pid%/environ}
        [ "$pid" = "$$" ] && continue
        { tr '\0' '\n' <"$env"; } 2>/dev/null | grep -qx "VESK_RUN_MARK=$mark" && echo "$pid"
    done
}
# Whatever the outcome, nothing started here outlives the test: ./run is
# given the chance to clean up after itself first.
end_marked() {
    local pid
    if [ -n "${run:-}" ] && ! ended "$run"; then
        kill -INT -- "-$run" 2>/dev/null
        poll 10 ended "$run"
    fi
    for pid in $(marked); do kill -KILL "$pid" 2>/dev/null; done
}
trap 'end_marked; xtest_cleanup' EXIT

mkdir "$work/stubs"
for tool in apt-get apt sudo; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/installs"\nexit 1\n' "$tool" "$work" >"$work/stubs/$tool"
    chmod +x "$work/stubs/$tool"
done

before=$(stat -c '%Y %s' "$build/src/vesk" "$build/.ninja_log")

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR \
    -u DBUS_SESSION_BUS_ADDRESS PATH="$work/stubs:$PATH" VESK_BUILD="$build" \
    VESK_RUN_MARK="$mark" PULSE_SERVER="unix:$work/no-sound-server" \
    ASAN_OPTIONS=detect_leaks=0 env --default-signal=INT setsid "$src/run" >"$work/out" 2>&1 </dev/null &
run=$!
pids+=("$run")

started() { grep -q 'Ctrl+C' "$work/out" || ended "$run"; }
poll 60 started || fail "./run printed no address within a minute: $(cat "$work/out")"
ended "$run" && fail "./run ended at once: $(cat "$work/out")"

[ -e "$work/installs" ] && fail "./run tried to install: $(cat "$work/installs")"
[ "$(stat -c '%Y %s' "$build/src/vesk" "$build/.ninja_log")" = "$before" ] ||
    fail "./run rebuilt the player: $(tail -n 5 "$build/build.log")"

port=$(sed -n 's/.*viewer to 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/out")
[ -n "$port" ] || fail "no VNC address in: $(cat "$work/out")"

# Every socket listening on the port is a loopback one (127.0.0.1 or ::1).
hexport=$(printf '%04X' "$port")
tables=()
for table in /proc/net/tcp /proc/net/tcp6; do [ -r "$table" ] && tables+=("$table"); done
listeners=$(awk -v p=":$hexport" '$4 == "0A" && substr($2, length($2) - 4) == p { print $2 }' \
    "${tables[@]}")
[ -n "$listeners" ] || fail "nothing listens on port $port"
for address in $listeners; do
    case "${address%:*}" in
    0100007F | 00000000000000000000000001000000) ;;
    *) fail "the VNC server listens beyond loopback: $address" ;;
    esac
done
exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "port $port does not answer on 127.0.0.1"
read -r -t 5 greeting <&3
exec 3<&-
[ "${greeting:0:8}" = "RFB 003." ] || fail "port $port answers '$greeting', not VNC"

# The VNC server lets in no client without the password, and the one printed
# opens the desktop.
password=$(sed -n 's/.* with the password \([A-Za-z0-9]*\) .*/\1/p' "$work/out")
[ "${#password}" -ge 8 ] || fail "no password of 8 or more characters in: $(cat "$work/out")"
answer=$("$here/vnc-auth.py" "$port" 2>&1) || fail "without the password: $answer"
answer=$("$here/vnc-auth.py" "$port" "$password" 2>&1) || fail "with the password: $answer"

# The player, and its desktop, found through the mark.
player_pid=""
find_player() {
    local pid
    for pid in $(marked); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = vesk ] && { player_pid=$pid; return 0; }
    done
    return 1
}
poll 20 find_player || fail "no player process"
environ() { tr '\0' '\n' <"/proc/$player_pid/environ" | sed -n "s/^$1=//p"; }
DISPLAY=$(environ DISPLAY)
export DISPLAY

# The display takes no client without the cookie; the player's authority
# file is its user's alone, and the test, a client, uses it from here on.
XAUTHORITY=$(environ XAUTHORITY)
[ -n "$XAUTHORITY" ] && [ "$(stat -c '%a %U' "$XAUTHORITY")" = "600 $(id -un)" ] ||
    fail "the player's XAUTHORITY is '$XAUTHORITY'"
XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1 && fail "the display takes a client without the cookie"
export XAUTHORITY
xdpyinfo >/dev/null 2>&1 || fail "the display refuses a client with the cookie"
# Nor is the password on a command line, where every user can read it, and
# its file is as private.
for pid in $(marked); do
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$password" &&
        fail "the password is on a command line: $(tr '\0' ' ' <"/proc/$pid/cmdline")"
    passwords=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -A 1 -x -- -passwdfile | tail -n 1)
    [ -z "$passwords" ] || [ "$(stat -c '%a' "$passwords")" = 600 ] ||
        fail "the password file $passwords is not the user's alone"
done
runtime=$(environ XDG_RUNTIME_DIR)
[ -n "$runtime" ] && [ "$(stat -c %a "$runtime")" = 700 ] ||
    fail "the player's XDG_RUNTIME_DIR is '$runtime'"
[ -n "$(environ DBUS_SESSION_BUS_ADDRESS)" ] || fail "the player has no session bus"
# The desktop's private files do not make the player's files private.
[ "$(sed -n 's/^Umask:\s*//p' "/proc/$player_pid/status")" = "$(umask)" ] ||
    fail "the player runs with umask $(sed -n 's/^Umask:\s*//p' "/proc/$player_pid/status"), not $(umask)"
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "no window manager"
config=$(xprop -root _OB_CONFIG_FILE | sed -n 's/.*= "\(.*\)"$/\1/p')
grep -q '<titleLayout>NLC</titleLayout>' "$config" 2>/dev/null ||
    fail "openbox draws more than the title and the close box (its config: '$config')"

box=""
sound_box() { box=$(xdotool search --onlyvisible --name '^Sound Card Test$' 2>/dev/null | head -1); [ -n "$box" ]; }
poll 20 sound_box || fail "no \"Sound Card Test\" box on the virtual desktop"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
poll 20 has_player --pid "$player_pid" || fail "no player window on the virtual desktop"
# Its icon docked in the desktop's tray.
panel=$(xdotool search --class trayer | while read -r w; do
    xwininfo -id "$w" | grep -q '"panel"' && echo "$w"; done | head -1)
[ -n "$panel" ] || fail "no tray on the virtual desktop"
docked() { xwininfo -tree -id "$panel" | grep -q '("vesk" "vesk")'; }
poll 10 docked || fail "the player's icon is not in the tray"

# Only the two lines: no build, Qt or sound noise.
lines=$(wc -l <"$work/out")
[ "$lines" = 2 ] && grep -q '^No display' "$work/out" && grep -qx 'Ctrl+C ends it.' "$work/out" ||
    fail "./run printed: $(cat "$work/out")"

# Ctrl+C: the terminal signals the foreground process group, ./run's.
kill -INT -- "-$run"
poll 20 ended "$run" || fail "./run still runs 20 s after Ctrl+C"
wait "$run"
status=$?
[ "$status" = 130 ] || fail "./run ended with status $status after Ctrl+C"
left=$(marked)
[ -z "$left" ] || fail "left behind: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
echo "headless ./run: VNC on 127.0.0.1:$port, the player shown, nothing left after Ctrl+C"
