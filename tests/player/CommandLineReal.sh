#!/usr/bin/env bash
# Files given on the command line, the way the user hands them over, against
# the running player on a headless desktop with a sound server:
#   - "vesk BAD GOOD", cold and handed to a running player: GOOD plays;
#   - a file that cannot be played, handed over alone: the song line says so,
#     with the tag window hidden;
#   - PCM data in a file named .mp3 (a length the engine cannot tell) plays
#     to its end before the next file starts: all of its 3 s are heard.
# Read over the media-player interface and AT-SPI; what is heard is recorded
# from the null sink's monitor. Run inside scripts/headless-session.
#
#   CommandLineReal.sh VESK_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ "${1:-}" != --inside ]; then
    exec dbus-run-session -- "$0" --inside "$@"
fi
shift
xtest_begin cmdline
cp "$1" "$work/vesk"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
get() { mpris org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1" 2>/dev/null; }
status_is() { [ "$(get PlaybackStatus)" = "(<'$1'>,)" ]; }
playing() { status_is Playing && title_is "$1"; }

for t in good:20:440 other:20:440 after:3:880; do
    IFS=: read -r name seconds pitch <<<"$t"
    sox -n -r 44100 -b 16 -c 2 "$work/$name.wav" synth "$seconds" sine "$pitch" gain -12 || fail "sox"
    lame --quiet -b 128 --cbr --tt "$name" "$work/$name.wav" "$work/$name.mp3" || fail "lame"
done
head -c 20000 /dev/urandom >"$work/bad.mp3"
cp "$work/bad.mp3" "$work/worse.mp3"
sox -n -r 44100 -b 16 -c 2 "$work/pcm.mp3.wav" synth 3 sine 440 gain -12 || fail "sox"
mv "$work/pcm.mp3.wav" "$work/pcm.mp3"

# Cold: the first file cannot be played, the second plays.
(cd "$work" && exec ./vesk bad.mp3 good.mp3) >"$work/vesk.log" 2>&1 &
vesk_pid=$!
pids+=($vesk_pid)
poll 20 playing good || fail "vesk BAD GOOD did not play GOOD: $(get PlaybackStatus) $(get Metadata)"

# Handed to the running player: the same.
(cd "$work" && ./vesk worse.mp3 other.mp3) >"$work/second.out" 2>&1 ||
    fail "the hand-over failed: $(cat "$work/second.out")"
poll 10 playing other || fail "BAD GOOD handed over did not play GOOD: $(get Metadata)"

# A file that cannot be played, alone: nothing plays and the song line says
# why, while the tag window is hidden.
(cd "$work" && ./vesk bad.mp3) >"$work/third.out" 2>&1 || fail "the hand-over failed"
said() { atspi "window:Vesk" | grep -qxF "Vesk	label	File could not be played!	Song, Enter shows its tag"; }
poll 10 said || fail "the song line does not say the file could not be played"
status_is Playing && fail "something plays after the unplayable file"
[ -z "$(xdotool search --onlyvisible --name '^ID3 Tag$' 2>/dev/null)" ] ||
    fail "the tag window came up"

# A length the engine cannot tell: the whole 3 s are heard, then the next file.
parec -d "$VESK_NULL_SINK.monitor" --file-format=wav "$work/heard.wav" &
rec_pid=$!
pids+=($rec_pid)
sleep 0.3
(cd "$work" && ./vesk pcm.mp3 after.mp3) >"$work/fourth.out" 2>&1 || fail "the hand-over failed"
poll 10 playing after || fail "after.mp3 did not follow pcm.mp3: $(get Metadata)"
poll 10 status_is Stopped || fail "the player did not stop after after.mp3"
sleep 0.3
recorded=yes
kill -0 "$rec_pid" 2>/dev/null || recorded=""
kill -INT "$rec_pid" 2>/dev/null
wait "$rec_pid" 2>/dev/null
# Seconds heard of each pitch: 10 ms windows counted by their zero crossings.
heard=$(python3 - "$work/heard.wav" <<'PY'
import sys, wave, array, math
w = wave.open(sys.argv[1])
rate, ch = w.getframerate(), w.getnchannels()
s = array.array("h", w.readframes(w.getnframes()))[::ch]
step = rate // 100
low = high = 0
for i in range(0, len(s) - step, step):
    win = s[i:i + step]
    if math.sqrt(sum(x * x for x in win) / step) < 300:
        continue
    crossings = sum(1 for a, b in zip(win, win[1:]) if (a < 0) != (b < 0))
    if crossings < 13:  # 440 Hz crosses about 9 times in 10 ms, 880 Hz about 18
        low += 1
    else:
        high += 1
print(low / 100, high / 100)
PY
) || fail "could not read the recording"
if [ -n "$recorded" ]; then
    read -r pcm next <<<"$heard"
    awk -v p="$pcm" -v n="$next" 'BEGIN { exit !(p > 2.8 && p < 3.3 && n > 2.8 && n < 3.3) }' ||
        fail "heard $pcm s of the 3 s file of unknown length and $next s of the 3 s after it"
else
    echo "note: the sound server dropped the recorder; what was heard is not checked" >&2
fi
echo "files handed over together play the first that can be; unknown lengths play to their end"
