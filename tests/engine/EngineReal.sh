#!/usr/bin/env bash
# The running player against a file its media engine aborts on, and against
# the engine killed with SIGKILL or stopped with SIGSTOP: the player lives on,
# the track before the bad file is heard to its end, the one after it plays,
# after a killed or stopped engine the next track plays, and a pause the engine
# was killed in holds. Read over the media-player interface on a session bus
# of its own; what is heard is recorded from the null sink's monitor. Run inside
# scripts/headless-session.
#
#   EngineReal.sh VESK_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
if [ "${1:-}" != --inside ]; then exec dbus-run-session -- "$0" --inside "$@"; fi
shift
xtest_begin engine
name=org.mpris.MediaPlayer2.vesk
call() { gdbus call --session --dest $name --object-path /org/mpris/MediaPlayer2 --method "$@"; }
get() { call org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1" 2>/dev/null; }
status_is() { [ "$(get PlaybackStatus)" = "(<'$1'>,)" ]; }
playing_file() { status_is Playing && get Metadata | grep -qF "'xesam:url': <'file://$work/$1'>"; }
owned() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner $name | grep -q true; }
engine_of() { pgrep -P "$1" -f 'vesk-engine 3 autoaudiosink'; }

# Tones of 3 s (6 s for the one killed), and the bad file: a mono VBR file whose
# first audio frame after the Xing frame says stereo (GStreamer 1.22 tries to
# allocate about 2^64 bytes on it and aborts).
for t in a:3 c:3 d:6 e:3; do
    sox -n -r 44100 -b 16 -c 2 "$work/${t%:*}.wav" synth "${t#*:}" sine 440 gain -12 || fail "sox"
    lame --quiet -b 128 --cbr "$work/${t%:*}.wav" "$work/${t%:*}.mp3" || fail "lame"
done
sox -n -r 44100 -b 16 -c 1 "$work/mono.wav" synth 3 sine 440 gain -12 || fail "sox"
lame --quiet -V 2 -m m "$work/mono.wav" "$work/bad.mp3" || fail "lame"
python3 - "$work/bad.mp3" <<'PY' || fail "could not spoil the bad file"
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
assert data[0] == 0xFF and data[1] & 0xFE == 0xFA, "no MPEG-1 layer III frame first"
kbps = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320][data[2] >> 4]
second = 144 * kbps * 1000 // [44100, 48000, 32000][(data[2] >> 2) & 3] + ((data[2] >> 1) & 1)
assert data[second] == 0xFF, "no second frame"
data[second + 3] &= 0x3F  # channel mode: stereo
open(path, "wb").write(data)
PY

start_player() {
    (cd "$work" && exec "$work/vesk" "$@") >>"$work/vesk.log" 2>&1 &
    vesk_pid=$!
    pids+=($vesk_pid)
    poll 20 owned || fail "the player did not take the bus name $name"
}
cp "$1" "$work/vesk"

# 1. In auto-advance: a, then the bad file, then c.
parec -d "$VESK_NULL_SINK.monitor" --file-format=wav "$work/heard.wav" &
rec_pid=$!
pids+=($rec_pid)
start_player a.mp3 bad.mp3 c.mp3
poll 10 playing_file a.mp3 || fail "a.mp3 did not start: $(get Metadata)"
engine=$(engine_of "$vesk_pid") || fail "no engine process beside the player"
poll 10 playing_file c.mp3 || fail "c.mp3 did not follow: $(get Metadata)"
ended "$vesk_pid" && fail "the player died"
[ "$(engine_of "$vesk_pid")" = "$engine" ] || fail "the playing engine was lost to the bad file"
poll 10 status_is Stopped || fail "the player did not stop after c.mp3"
sleep 0.3
# Under a heavy load the sound server may drop its recording client (parec then
# says "Connection terminated" and ends): what was heard is then not known.
recorded=yes
kill -0 "$rec_pid" 2>/dev/null || recorded=""
kill -INT "$rec_pid" 2>/dev/null; wait "$rec_pid" 2>/dev/null
# Seconds of tone heard: both tracks whole, nothing of the bad one.
heard=0
[ -z "$recorded" ] || heard=$(python3 - "$work/heard.wav" <<'PY'
import sys, wave, array, math
w = wave.open(sys.argv[1])
rate, ch = w.getframerate(), w.getnchannels()
s = array.array("h", w.readframes(w.getnframes()))
step = rate // 100 * ch
loud = sum(1 for i in range(0, len(s) - step, step)
           if math.sqrt(sum(x * x for x in s[i:i + step]) / step) > 300)
print(loud / 100)
PY
) || fail "could not read the recording"
if [ -n "$recorded" ]; then
    awk -v h="$heard" 'BEGIN { exit !(h > 5.8 && h < 6.3) }' ||
        fail "heard $heard s of tone, not the 6 s of a.mp3 and c.mp3"
else
    echo "note: the sound server dropped the recorder; what was heard is not checked" >&2
fi

# 2. Opened by hand: the player lives on, stopped, with a new engine; the next
# file opened plays.
call org.mpris.MediaPlayer2.Player.OpenUri "file://$work/bad.mp3" >/dev/null || fail "OpenUri"
sleep 1
ended "$vesk_pid" && fail "the player died on the bad file opened by hand"
status_is Playing && fail "the bad file plays"
poll 5 engine_of "$vesk_pid" >/dev/null || fail "no engine after the bad file"
call org.mpris.MediaPlayer2.Player.OpenUri "file://$work/e.mp3" >/dev/null || fail "OpenUri"
poll 10 playing_file e.mp3 || fail "e.mp3 did not play after the bad file: $(get Metadata)"
call org.mpris.MediaPlayer2.Quit >/dev/null
poll 10 ended "$vesk_pid" || fail "Quit did not end the player"

# 3. The engine killed mid-track: the next track plays in a new engine.
start_player d.mp3 e.mp3
poll 10 playing_file d.mp3 || fail "d.mp3 did not start: $(get Metadata)"
sleep 1
engine=$(engine_of "$vesk_pid") || fail "no engine process beside the player"
kill -KILL "$engine"
poll 10 playing_file e.mp3 || fail "e.mp3 did not follow the killed engine: $(get Metadata)"
ended "$vesk_pid" && fail "the player died with its engine"
[ "$(engine_of "$vesk_pid")" != "$engine" ] || fail "no new engine"
call org.mpris.MediaPlayer2.Quit >/dev/null
poll 10 ended "$vesk_pid" || fail "Quit did not end the player"

# 4. The engine killed while paused: the player stays paused where it stood, and
# Play goes on from there.
position() { get Position | grep -oE '[0-9]+' | tail -1; }
start_player d.mp3 e.mp3
poll 10 playing_file d.mp3 || fail "d.mp3 did not start: $(get Metadata)"
sleep 1.5
call org.mpris.MediaPlayer2.Player.Pause >/dev/null
poll 5 status_is Paused || fail "Pause did not pause: $(get PlaybackStatus)"
sleep 0.3
before=$(position)
engine=$(engine_of "$vesk_pid") || fail "no engine process beside the player"
kill -KILL "$engine"
poll 5 engine_of "$vesk_pid" >/dev/null || fail "no engine after the kill"
sleep 1
status_is Paused || fail "the player left its pause: $(get PlaybackStatus), $(get Metadata)"
[ "$(position)" = "$before" ] || fail "the pause moved from $before to $(position) µs"
call org.mpris.MediaPlayer2.Player.Play >/dev/null
poll 5 playing_file d.mp3 || fail "Play did not play d.mp3 again: $(get Metadata)"
sleep 0.5
now=$(position)
[ "$now" -ge "$before" ] && [ "$now" -lt $((before + 2000000)) ] ||
    fail "Play went on at $now µs, not from $before µs"
call org.mpris.MediaPlayer2.Quit >/dev/null
poll 10 ended "$vesk_pid" || fail "Quit did not end the player"

# 5. The playing engine stopped (SIGSTOP): it is found out, ended, and the next
# track plays, long before the stopped one could have ended.
start_player d.mp3 e.mp3
poll 10 playing_file d.mp3 || fail "d.mp3 did not start: $(get Metadata)"
sleep 1.5  # e.mp3 has been tried and given to the engine: nothing but the clock asks it
engine=$(engine_of "$vesk_pid") || fail "no engine process beside the player"
kill -STOP "$engine"
poll 4 playing_file e.mp3 || fail "e.mp3 did not follow the hung engine: $(get Metadata)"
poll 2 ended "$engine" || fail "the hung engine was not ended"
call org.mpris.MediaPlayer2.Quit >/dev/null
poll 10 ended "$vesk_pid" || fail "Quit did not end the player"
echo "the player outlives its engine"
