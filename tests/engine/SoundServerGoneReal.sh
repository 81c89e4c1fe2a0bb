#!/usr/bin/env bash
# The sound server goes away while a track plays: the engine, which can make no
# new connection once it is confined, ends itself, and the player starts a new
# engine and goes on as after any engine lost while playing (the track ends as
# one that failed, the next entry plays). Only the private server of
# scripts/headless-session is ended: the one listening on this session's socket.
#
#   SoundServerGoneReal.sh VESK_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
if [ "${1:-}" != --inside ]; then exec dbus-run-session -- "$0" --inside "$@"; fi
shift
xtest_begin server-gone
[ -n "${VESK_NULL_SINK:-}" ] || { echo "no private sound server here: skipped"; exit 77; }
socket=${PULSE_SERVER#unix:}
server=$(pgrep -f "pulseaudio .*socket=$socket( |$)") || fail "the session's sound server is not found"
[ "$(wc -w <<<"$server")" = 1 ] || fail "more than one server on $socket: $server"
status_is() {
    mpris org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus |
        grep -qF "'$1'"
}
playing_file() { status_is Playing && mpris org.freedesktop.DBus.Properties.Get \
    org.mpris.MediaPlayer2.Player Metadata | grep -qF "'xesam:url': <'file://$work/$1'>"; }
engine_of() { pgrep -P "$1" -f 'vesk-engine 3 autoaudiosink' | head -1; }

for t in a b; do
    sox -n -r 44100 -b 16 -c 2 "$work/$t.wav" synth 20 sine 440 gain -12 || fail "sox"
    lame --quiet -b 128 --cbr "$work/$t.wav" "$work/$t.mp3" || fail "lame"
done
cp "$1" "$work/vesk"
[ ! -f "$(dirname "$1")/vesk-player.so" ] || cp "$(dirname "$1")/vesk-player.so" "$work/"
(cd "$work" && exec ./vesk a.mp3 b.mp3) >"$work/vesk.log" 2>&1 &
player=$!
pids+=($player)
poll 20 owned org.mpris.MediaPlayer2.vesk || fail "the player did not take its bus name"
poll 10 playing_file a.mp3 || fail "a.mp3 did not start"
sleep 0.5
engine=$(engine_of "$player") || fail "no engine beside the player"
kill -TERM "$server"
poll 10 ended "$server" || fail "the sound server did not end"
poll 5 ended "$engine" || fail "the engine lived on without its sound server"
poll 5 playing_file b.mp3 || fail "the next entry did not play after the engine was lost"
ended "$player" && fail "the player died"
new=$(engine_of "$player") || fail "no new engine beside the player"
[ "$new" != "$engine" ] || fail "the engine was not replaced"
echo "sound server gone: the engine ended itself, a new one took over, the next entry plays"
