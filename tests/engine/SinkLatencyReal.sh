#!/usr/bin/env bash
# The sound server's sink, while the real player plays, is configured to a
# latency of at least 20 ms. Below that PulseAudio runs the sink near its
# minimum and wakes thousands of times a second for as long as a track plays:
# what the player asks of its sink decides what the desktop pays. Read from
# the null sink of scripts/headless-session (pactl list sinks) for 2 s once the
# track plays, the playing told by the player's media interface on a session
# bus of its own. Run inside scripts/headless-session.
#
#   SinkLatencyReal.sh VESK_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
if [ "${1:-}" != --inside ]; then exec dbus-run-session -- "$0" --inside "$@"; fi
shift
xtest_begin sink-latency
status_is() {
    mpris org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus |
        grep -qF "'$1'"
}
# The configured latency of the null sink, in microseconds.
configured() {
    pactl list sinks | awk -v sink="$VESK_NULL_SINK" '
        $1 == "Name:" { ours = ($2 == sink) }
        ours && $1 == "Latency:" { sub(/.*configured /, ""); print $1 + 0; exit }'
}

sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 30 sine 440 gain -12 || fail "sox"
lame --quiet -b 128 --cbr "$work/tone.wav" "$work/tone.mp3" || fail "lame"
cp "$1" "$work/vesk"  # settings.ini is looked for beside the executable
# A build without tests finds its player module only beside the executable.
[ ! -f "$(dirname "$1")/vesk-player.so" ] || cp "$(dirname "$1")/vesk-player.so" "$work/"
"$work/vesk" "$work/tone.mp3" >"$work/vesk.log" 2>&1 &
pids+=($!)
poll 20 owned org.mpris.MediaPlayer2.vesk || fail "the player did not take its bus name"
poll 10 status_is Playing || fail "the track did not start"
sleep 0.5  # the stream connected, its buffer settled
lowest=""
end=$(($(date +%s%N) + 2000000000))
while :; do
    now=$(configured)
    [ -n "$now" ] || fail "pactl shows no latency for $VESK_NULL_SINK: $(pactl list sinks)"
    if [ -z "$lowest" ] || [ "$now" -lt "$lowest" ]; then lowest=$now; fi
    [ "$(date +%s%N)" -lt "$end" ] || break
    sleep 0.1
done
status_is Playing || fail "the track stopped while the sink was read"
ms() { echo "$(($1 / 1000)).$(($1 % 1000 / 100)) ms"; }
[ "$lowest" -ge 20000 ] ||
    fail "while a track plays, the sink is configured to $(ms "$lowest") of latency (at least 20 ms wanted)"
echo "the sink's configured latency while a track plays: at least $(ms "$lowest")"
