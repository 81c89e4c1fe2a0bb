# Sourced by the benchmarks that play something closer to music than a sine.

# make_music SECONDS MP3: a chord with a little noise, at 128 kbit/s.
make_music() {
    local wav="${2%.mp3}.wav"
    sox -n -r 44100 -b 16 -c 2 "$wav" synth "$1" pluck C3 pluck E3 pluck G3 \
        synth "$1" noise mix gain -12 2>/dev/null ||
        sox -n -r 44100 -b 16 -c 2 "$wav" synth "$1" sine 440 sine 660 gain -6
    lame --quiet -b 128 --cbr "$wav" "$2"
    rm -f "$wav"
}

# The player's sink settings (a 120 ms buffer written in 30 ms periods), for the
# bare engine it is measured against.
export PLAYER_SINK="pulsesink buffer-time=120000 latency-time=30000"
