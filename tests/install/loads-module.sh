# shellcheck shell=bash
# Sourced by the install tests. loads_module PREFIX MODULE: the launcher
# PREFIX/bin/vesk, started as the player (offscreen, no session bus, no
# sound server: it waits at its "Sound Card Test" box), loads the player
# module from MODULE, the installed one, and no other. Prints why not.
loads_module() {
    local prefix=$1 module=$2 home pid maps=""
    home=$(mktemp -d "${TMPDIR:-/tmp}/vesk-module.XXXXXX")
    chmod 700 "$home"
    env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" \
        XDG_RUNTIME_DIR="$home" XDG_CONFIG_HOME="$home" QT_QPA_PLATFORM=offscreen \
        PULSE_SERVER="unix:$home/none" "$prefix/bin/vesk" >"$home/out" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        maps=$(grep -o '/[^ ]*vesk-player\.so$' "/proc/$pid/maps" 2>/dev/null | sort -u)
        [ -n "$maps" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if [ "$maps" != "$module" ]; then
        echo "the launcher loaded '${maps:-no module}', not $module: $(head -c 500 "$home/out")"
        rm -rf "$home"
        return 1
    fi
    rm -rf "$home"
}
