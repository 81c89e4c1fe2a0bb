#!/usr/bin/env bash
# The player's stream as the desktop's sound settings show it, on the sound
# server of scripts/headless-session: named by the track's title alone (not
# "'Title' by 'Artist'"), as Vesk with its icon, in the music role; the volume
# set over the media interface is the stream's own channel volumes there, and a
# new stream (the next track, loaded anew) gets them again although the server
# remembered another volume for the role meanwhile. A track without a title is
# named by its file, as the window names it. Read with pactl.
#
#   StreamReal.sh VESK_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/xtest.sh
. "$here/../support/xtest.sh"
if [ "${1:-}" != --inside ]; then exec dbus-run-session -- "$0" --inside "$@"; fi
shift
xtest_begin stream
status_is() {
    mpris org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus |
        grep -qF "'$1'"
}
# One property of the player's stream (the one marked as the engine's).
stream() {
    pactl list sink-inputs | awk -v key="$1" '
        /^Sink Input #/ { volume = ""; ours = 0; value = "" }
        $1 == "Volume:" { volume = $0 }
        $1 == "vesk.stream" { ours = 1 }
        $1 == key { sub(/^[^=]*= "/, ""); sub(/"$/, ""); value = $0 }
        ours && /^\s*$/ { exit }
        END { if (key == "Volume:") print volume; else print value }'
}
stream_index() { pactl list sink-inputs | awk '/^Sink Input #/ { n = substr($3, 2) } $1 == "vesk.stream" { print n; exit }'; }
is_name() { [ "$(stream media.name)" = "$1" ]; }
quiet_40db() { stream Volume: | grep -q 'front-left: [0-9]* */ *[0-9]*% / -40.00 dB,.*front-right: [0-9]* */ *[0-9]*% / -40.00 dB'; }

# Two tracks of other sample rates, so the second is a stream of its own.
sox -n -r 44100 -b 16 -c 2 "$work/a.wav" synth 30 sine 440 gain -12 || fail "sox"
sox -n -r 48000 -b 16 -c 2 "$work/b.wav" synth 30 sine 660 gain -12 || fail "sox"
lame --quiet -b 128 --cbr --tt "First Song" --ta "Some Artist" "$work/a.wav" "$work/a.mp3" || fail "lame"
lame --quiet -b 128 --cbr --tt "Second Song" --ta "Some Artist" "$work/b.wav" "$work/b.mp3" || fail "lame"
lame --quiet -b 128 --cbr "$work/a.wav" "$work/Untitled Tone.mp3" || fail "lame"
cp "$1" "$work/vesk"  # settings.ini is looked for beside the executable
[ ! -f "$(dirname "$1")/vesk-player.so" ] || cp "$(dirname "$1")/vesk-player.so" "$work/"
"$work/vesk" "$work/a.mp3" "$work/b.mp3" "$work/Untitled Tone.mp3" >"$work/vesk.log" 2>&1 &
pids+=($!)
poll 20 owned org.mpris.MediaPlayer2.vesk || fail "the player did not take its bus name"
poll 10 status_is Playing || fail "the track did not start"
poll 5 is_name "First Song" || fail "the stream is named \"$(stream media.name)\", not the title"
for want in "application.name=Vesk" "application.icon_name=org.vesk.Vesk" "media.role=music"; do
    [ "$(stream "${want%%=*}")" = "${want#*=}" ] ||
        fail "the stream's ${want%%=*} is \"$(stream "${want%%=*}")\", not \"${want#*=}\""
done

mpris org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player Volume '<0.01>' >/dev/null ||
    fail "Volume cannot be set"
poll 3 quiet_40db || fail "the stream's volume is not 40 dB down: $(stream Volume:)"
# What the server remembers for the role is no longer the player's volume.
pactl set-sink-input-volume "$(stream_index)" 100% || fail "pactl cannot set the stream's volume"
mpris org.mpris.MediaPlayer2.Player.Next >/dev/null || fail "Next failed"
poll 5 is_name "Second Song" || fail "the second track's stream is named \"$(stream media.name)\""
poll 3 quiet_40db || fail "the new stream's volume is not 40 dB down: $(stream Volume:)"
mpris org.mpris.MediaPlayer2.Player.Next >/dev/null || fail "Next failed"
poll 5 is_name "Untitled Tone" || fail "the untitled track's stream is named \"$(stream media.name)\""
echo "the stream: named by the title (or the file), as Vesk, music; its channel volumes 40 dB down on each new stream"
