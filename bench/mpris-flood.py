#!/usr/bin/python3
# The driver of bench/mpris-flood: floods a running player's media interface
# and prints how long the window takes to answer and what it keeps in memory.
# Run by bench/mpris-flood inside a headless session with a private session
# bus; needs the Debian python3-gi (PyGObject) and xdotool.
#
#   mpris-flood.py PID WINDOW TRACK.mp3...
#
# For each burst (Next, PlayPause, OpenUri, a mix of every method, then
# Properties.Set of the volume) it sends
# CALLS calls at RATE a second on one connection without waiting for replies,
# and meanwhile, on a second connection:
#   - times a Properties.Get of PlaybackStatus every 50 ms (the reply time of
#     the window's thread during the burst);
#   - clicks "Min" / "Max" of the volume with xdotool every 200 ms and times
#     from the click's release until the Volume property shows it (a click
#     answered);
# then times the first Get sent after the last call (how long the backlog
# takes to clear), waits, and reads the resident memory again.
import os
import random
import statistics
import subprocess
import sys
import threading
import time

from gi.repository import Gio, GLib

NAME = "org.mpris.MediaPlayer2.vesk"
PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPS = "org.freedesktop.DBus.Properties"

CALLS = int(os.environ.get("VESK_BENCH_CALLS", "10000"))
RATE = float(os.environ.get("VESK_BENCH_RATE", "1000"))
SETTLE = float(os.environ.get("VESK_BENCH_SETTLE", "3"))
GET_TIMEOUT_MS = 300_000

pid, window = int(sys.argv[1]), sys.argv[2]
tracks = ["file://" + os.path.abspath(t) for t in sys.argv[3:]]
flood = Gio.bus_get_sync(Gio.BusType.SESSION, None)
# A connection of its own: replies to it do not queue behind the flood's.
probe = Gio.DBusConnection.new_for_address_sync(
    Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None,
    None,
)


def rss_mb():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def get(prop, timeout_ms=GET_TIMEOUT_MS):
    reply = probe.call_sync(NAME, PATH, PROPS, "Get", GLib.Variant("(ss)", (PLAYER, prop)),
                            GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, timeout_ms, None)
    return reply.unpack()[0]


def timed_get():
    start = time.monotonic()
    get("PlaybackStatus")
    return time.monotonic() - start


def call(method, args=None):
    flood.call_sync(NAME, PATH, PLAYER, method, args, None, Gio.DBusCallFlags.NONE, 30_000, None)


def message(method, args=None, interface=PLAYER):
    m = Gio.DBusMessage.new_method_call(NAME, PATH, interface, method)
    if args is not None:
        m.set_body(args)
    m.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
    return m


def burst_of(kind):
    if kind == "Volume":
        return volume_burst
    if kind == "OpenUri":
        return lambda i: message("OpenUri", GLib.Variant("(s)", (tracks[i % len(tracks)],)))
    if kind != "mixed":
        return lambda i: message(kind)
    rng = random.Random(1)
    simple = ["Next", "Previous", "PlayPause", "Play", "Pause", "Stop"]

    def mixed(i):
        r = rng.random()
        if r < 0.6:
            return message(rng.choice(simple))
        if r < 0.75:
            return message("OpenUri", GLib.Variant("(s)", (rng.choice(tracks),)))
        if r < 0.85:
            return message("Seek", GLib.Variant("(x)", (rng.randint(-5, 5) * 1_000_000,)))
        return message("Get", GLib.Variant("(ss)", (PLAYER, "Metadata")), PROPS)

    return mixed


def volume_burst(i):
    gain = GLib.Variant("d", (i % 100) / 100)
    return message("Set", GLib.Variant("(ssv)", (PLAYER, "Volume", gain)), PROPS)


def send(make):
    start = time.monotonic()
    for i in range(CALLS):
        # Paced against the clock, so a slow moment is caught up at once.
        delay = start + i / RATE - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        flood.send_message(make(i), Gio.DBusSendMessageFlags.NONE)
    flood.flush_sync(None)
    return time.monotonic() - start


def click_and_time(low):
    # Min and Max lie in the volume row; the window is 96 DPI: twips / 15.
    x, y = (96, 88) if low else (212, 88)
    want = 0.01 if low else 1.0
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y)], check=True)
    # From the moment xdotool has sent the press and the release: the tool's
    # own start-up and its pause between the two are not the window's.
    subprocess.run(["xdotool", "click", "1"], check=True)
    start = time.monotonic()
    while abs(get("Volume") - want) > 0.001:
        if time.monotonic() - start > 60:
            return float("inf")
    return time.monotonic() - start


def watch(stop, gets, clicks, clicking):
    low = True
    next_click = time.monotonic()
    while not stop.is_set():
        gets.append(timed_get())
        if clicking and time.monotonic() >= next_click:
            clicks.append(click_and_time(low))
            low = not low
            next_click = time.monotonic() + 0.2
        time.sleep(0.05)


def figures(values):
    if not values:
        return "none"
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(0.95 * len(values)))]
    return (f"median {1000 * statistics.median(values):7.1f} ms, p95 {1000 * p95:7.1f} ms, "
            f"max {1000 * values[-1]:7.1f} ms ({len(values)})")


def main():
    # The playlist: every track once, the first playing.
    for t in tracks:
        call("OpenUri", GLib.Variant("(s)", (t,)))
    time.sleep(1)
    print(f"{CALLS} calls a burst at {RATE:.0f}/s, {len(tracks)} tracks in the playlist; "
          f"the window's pid {pid}")
    start_rss = rss_mb()
    print(f"resident at start: {start_rss:.1f} MB")
    idle = [click_and_time(i % 2 == 0) for i in range(6)]
    print(f"at rest, a Get: {figures([timed_get() for _ in range(10)])}")
    print(f"at rest, a click answered: {figures(idle)}")
    for kind in ["Next", "PlayPause", "OpenUri", "mixed", "Volume"]:
        before = rss_mb()
        stop, gets, clicks = threading.Event(), [], []
        # A flood of volume changes would hide the click's own.
        watcher = threading.Thread(target=watch, args=(stop, gets, clicks, kind != "Volume"))
        watcher.start()
        took = send(burst_of(kind))
        stop.set()
        watcher.join()
        after_last = timed_get()
        time.sleep(SETTLE)
        after = rss_mb()
        print(f"{kind:>9}: sent in {took:5.1f} s; during it, a Get: {figures(gets)}")
        print(f"{'':>9}  a click answered:  {figures(clicks)}")
        print(f"{'':>9}  the first Get after the last call: {1000 * after_last:.1f} ms; "
              f"resident {before:.1f} -> {after:.1f} MB ({after - before:+.1f}) "
              f"{SETTLE:.0f} s after; status {get('PlaybackStatus')}")
    print(f"resident at the end: {rss_mb():.1f} MB ({rss_mb() - start_rss:+.1f} since the start)")


main()
