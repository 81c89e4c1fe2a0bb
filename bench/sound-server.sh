# Sourced by the benchmarks that give each player a sound server of its own.
#
# start_sound_server KIND DIR: starts a private sound server in DIR (made here,
# mode 0700) with one null sink, "nullsink", as its default sink, and a session
# bus beside it, as a desktop has. KIND is
#   pulseaudio  PulseAudio in user mode, the null sink loaded with norewinds=1,
#               as scripts/headless-session has it;
#   pipewire    PipeWire with WirePlumber and pipewire-pulse, the null sink a
#               support.null-audio-sink node driven by PipeWire's own timer.
# It writes into DIR:
#   env         what a client of that server needs (XDG_RUNTIME_DIR, PULSE_SERVER,
#               DBUS_SESSION_BUS_ADDRESS), one VAR=VALUE a line, for `env $(cat DIR/env)`;
#   server      the ids of the processes that count as the sound server;
#   services    the ids of every process started here, in start order.
# The services get SIGTERM should the benchmark die (setpriv --pdeathsig).
# stop_sound_server DIR: ends them, newest first, and removes DIR.
# sound_server_missing KIND: a line that says what to install, or nothing.

sound_server_missing() {
    case "$1" in
        pulseaudio) command -v pulseaudio >/dev/null || echo "pulseaudio is not installed" ;;
        pipewire)
            local p
            for p in pipewire wireplumber pipewire-pulse; do
                command -v "$p" >/dev/null || {
                    echo "$p is not installed (scripts/setup --no-recommends pipewire installs it)"
                    return
                }
            done
            ;;
        *) echo "no sound server of the kind $1" ;;
    esac
}

# _sound_service DIR NAME COMMAND...: starts one service, its output in DIR/NAME.log.
_sound_service() {
    local dir=$1 name=$2
    shift 2
    local death=()
    setpriv --pdeathsig TERM true 2>/dev/null && death=(setpriv --pdeathsig TERM)
    "${death[@]}" "$@" >"$dir/$name.log" 2>&1 &
    echo $! >>"$dir/services"
    _sound_last=$!
}

# _sound_wait SECONDS COMMAND...: polls COMMAND until it succeeds.
_sound_wait() {
    local end=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.05
    done
}

start_sound_server() {
    local kind=$1 dir=$2
    mkdir -m 700 "$dir" || return 1
    : >"$dir/services"
    : >"$dir/server"
    local bus="unix:path=$dir/bus"
    _sound_service "$dir" dbus dbus-daemon --session --nofork --nopidfile --address="$bus"
    _sound_wait 10 test -S "$dir/bus" || { echo "no session bus in $dir" >&2; return 1; }
    {
        echo "XDG_RUNTIME_DIR=$dir"
        echo "DBUS_SESSION_BUS_ADDRESS=$bus"
    } >"$dir/env"
    case "$kind" in
        pulseaudio)
            mkdir -m 700 "$dir/pulse"
            echo "PULSE_SERVER=unix:$dir/pa.sock" >>"$dir/env"
            _sound_service "$dir" pulseaudio env PULSE_RUNTIME_PATH="$dir/pulse" \
                PULSE_STATE_PATH="$dir/pulse" XDG_RUNTIME_DIR="$dir" \
                pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
                --disallow-module-loading=no --log-target=stderr \
                -L "module-native-protocol-unix socket=$dir/pa.sock auth-anonymous=1" \
                -L "module-null-sink sink_name=nullsink norewinds=1 sink_properties=device.description=NullSink"
            echo "$_sound_last" >>"$dir/server"
            ;;
        pipewire)
            # The null sink, added to PipeWire's own configuration.
            mkdir -p "$dir/config/pipewire/pipewire.conf.d"
            cat >"$dir/config/pipewire/pipewire.conf.d/nullsink.conf" <<'EOF'
context.objects = [
    { factory = adapter
      args = {
          factory.name     = support.null-audio-sink
          node.name        = nullsink
          node.description = NullSink
          media.class      = Audio/Sink
          audio.position   = [ FL FR ]
          monitor.channel-volumes = true
      }
    }
]
EOF
            echo "PULSE_SERVER=unix:$dir/pulse/native" >>"$dir/env"
            local penv=(env XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir/config"
                XDG_STATE_HOME="$dir/state" DBUS_SESSION_BUS_ADDRESS="$bus" PIPEWIRE_LOG_SYSTEMD=false)
            _sound_service "$dir" pipewire "${penv[@]}" pipewire
            echo "$_sound_last" >>"$dir/server"
            _sound_wait 10 test -S "$dir/pipewire-0" || { echo "PipeWire did not start in $dir" >&2; return 1; }
            _sound_service "$dir" wireplumber "${penv[@]}" wireplumber
            echo "$_sound_last" >>"$dir/server"
            _sound_service "$dir" pipewire-pulse "${penv[@]}" pipewire-pulse
            echo "$_sound_last" >>"$dir/server"
            ;;
        *)
            echo "no sound server of the kind $kind" >&2
            return 1
            ;;
    esac
    # Up once the null sink is the default sink (WirePlumber chooses it on PipeWire).
    _sound_default() { env $(cat "$dir/env") pactl get-default-sink 2>/dev/null | grep -qx nullsink; }
    if ! _sound_wait 15 _sound_default; then
        echo "the $kind server in $dir did not come up:" >&2
        tail -n 5 "$dir"/*.log >&2
        return 1
    fi
}

stop_sound_server() {
    local dir=$1 pid pids
    [ -f "$dir/services" ] || { rm -rf "$dir"; return 0; }
    mapfile -t pids < <(tac "$dir/services")
    # (Each step may fail on a process already gone: no reason to stop a caller
    # that runs under set -e.)
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 40); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$dir"
}

# sink_latency DIR: the null sink's latency as its server reports it, now and as
# configured, and the latency the first stream playing to it asks for (PipeWire's
# node.latency, from which it chooses the graph's period; PulseAudio says none),
# in ms, "nan" for what it does not say.
sink_latency() {
    local client=(env $(cat "$1/env"))
    {
        "${client[@]}" pactl list sinks 2>/dev/null |
            sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec, configured \([0-9]*\) usec.*/sink \1 \2/p' |
            head -n 1
        "${client[@]}" pactl list sink-inputs 2>/dev/null |
            sed -n 's|^[[:space:]]*node.latency = "\([0-9]*\)/\([0-9]*\)"|stream \1 \2|p' | head -n 1
    } | awk '$1 == "sink" { now = $2 / 1000; configured = $3 / 1000 }
             $1 == "stream" && $3 > 0 { asked = $2 * 1000 / $3 }
             END { printf "%s %s %s\n", now == "" ? "nan" : now, configured == "" ? "nan" : configured,
                       asked == "" ? "nan" : asked }'
}
