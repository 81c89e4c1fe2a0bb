#!/usr/bin/python3
# The driver of bench/slow-refusals (needs the Debian python3-gi): each call five
# times, its reply time and that of a Properties.Get right after it, as medians
# and maxima.
import statistics
import sys
import time

from gi.repository import Gio, GLib

NAME = "org.mpris.MediaPlayer2.vesk"
PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPS = "org.freedesktop.DBus.Properties"

work = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def timed(interface, method, args):
    start = time.monotonic()
    try:
        bus.call_sync(NAME, PATH, interface, method, args, None, Gio.DBusCallFlags.NONE, 60_000,
                      None)
        answer = "ok"
    except GLib.Error as e:
        answer = "refused" if "InvalidArgs" in e.message or "Failed" in e.message else e.message
    return time.monotonic() - start, answer


def open_uri(uri):
    return timed(PLAYER, "OpenUri", GLib.Variant("(s)", (uri,)))


def get():
    return timed(PROPS, "Get", GLib.Variant("(ss)", (PLAYER, "PlaybackStatus")))[0]


# What carrying 10 MB costs the bus and Qt alone: a method the player lacks.
calls = [timed(PLAYER, "NoSuchMethod", GLib.Variant("(s)", ("a" * 10_000_000,)))[0]
         for _ in range(5)]
print(f"{'10 MB string to an unknown method':36} reply median "
      f"{1000 * statistics.median(calls):6.1f} ms, max {1000 * max(calls):6.1f} ms (the bus alone)")

cases = [
    ("OpenUri of a 10 MB string", "file:///" + "a" * 10_000_000),
    ("OpenUri, 5,000 chained ID3v2 tags", "file://" + work + "/chained.mp3"),
    ("OpenUri of a good file", "file://" + work + "/good.mp3"),
]
for name, uri in cases:
    calls, gets, answers = [], [], set()
    for _ in range(5):
        took, answer = open_uri(uri)
        calls.append(took)
        answers.add(answer)
        gets.append(get())
        time.sleep(0.2)
    print(f"{name:36} reply median {1000 * statistics.median(calls):6.1f} ms, "
          f"max {1000 * max(calls):6.1f} ms ({'/'.join(sorted(answers))}); "
          f"a Get after it {1000 * statistics.median(gets):5.1f} ms, max {1000 * max(gets):5.1f} ms")
