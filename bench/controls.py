#!/usr/bin/python3
# The driver of bench/controls: drives a running player through its media
# interface (a private session bus) and its window (xdotool), and times each
# control on the sound server's monitor. Run by bench/controls inside a
# headless session; needs the Debian python3-gi (PyGObject), parec and xdotool.
#
#   controls.py VESK_BINARY TRACK.mp3 ROUNDS
#
# TRACK has a tone of 440 Hz on the left and 660 Hz on the right at -12 dBFS
# for its first 40 s, then 10 s of silence, then the tone again. The monitor is
# read through parec in 2 ms fragments; each fragment is stamped with the
# clock as it arrives, so a change counts as heard when the fragment that
# first shows it has come through: the sound server had rendered it by then.
# A delay runs from the moment the call was sent (the D-Bus message, the
# click's release, the second launch started) to that moment.
import os
import statistics
import subprocess
import sys
import threading
import time
import array
import ctypes
import math

from gi.repository import Gio, GLib

NAME = "org.mpris.MediaPlayer2.vesk"
PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPS = "org.freedesktop.DBus.Properties"
RATE = 44100
LOUD = 1000  # a sample above this (about -30 dBFS) is sound; the tone peaks near 8200
QUIET_FOR = 0.1  # seconds below it that count as silence
WINDOW = 132  # 3 ms: more than a period of either tone, for levels

vesk, track, rounds = sys.argv[1], os.path.abspath(sys.argv[2]), int(sys.argv[3])
# The same music under another name: a file the player has not loaded yet.
other = os.path.join(os.path.dirname(track), "other " + os.path.basename(track))
with open(track, "rb") as source, open(other, "wb") as copy:
    copy.write(source.read())
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


class Monitor:
    """What the null sink renders, with the time each piece of it came in."""

    def __init__(self, source):
        self.proc = subprocess.Popen(
            ["parec", "-d", source, "--raw", "--format=s16le", f"--rate={RATE}", "--channels=2",
             "--latency-msec=2"], stdout=subprocess.PIPE, bufsize=0)
        self.lock = threading.Lock()
        self.left = array.array("h")
        self.right = array.array("h")
        self.arrivals = []  # (frames received so far, time.monotonic() of their arrival)
        self.pending = b""
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        fd = self.proc.stdout.fileno()
        while True:
            data = os.read(fd, 1 << 16)
            now = time.monotonic()
            if not data:
                return
            data = self.pending + data
            whole = len(data) // 4 * 4
            self.pending = data[whole:]
            frames = array.array("h", data[:whole])
            with self.lock:
                self.left.extend(frames[0::2])
                self.right.extend(frames[1::2])
                self.arrivals.append((len(self.left), now))

    def frames(self):
        with self.lock:
            return len(self.left)

    def arrival(self, frame):
        """When the fragment holding FRAME came in."""
        with self.lock:
            lo, hi = 0, len(self.arrivals) - 1
            while lo < hi:
                mid = (lo + hi) // 2
                if self.arrivals[mid][0] > frame:
                    hi = mid
                else:
                    lo = mid + 1
            return self.arrivals[lo][1]

    def first_frame_after(self, moment):
        """The first frame that came in after MOMENT."""
        with self.lock:
            before = 0
            for count, at in reversed(self.arrivals):
                if at <= moment:
                    before = count
                    break
            return before

    def channel(self, side):
        with self.lock:
            return (self.left if side == 0 else self.right)[:]

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def call(method, args=None, interface=PLAYER):
    return bus.call_sync(NAME, PATH, interface, method, args, None, Gio.DBusCallFlags.NONE,
                         10_000, None)


def send(method, args=None, interface=PLAYER):
    """Sends a call without waiting for its reply; returns the moment it left."""
    m = Gio.DBusMessage.new_method_call(NAME, PATH, interface, method)
    if args is not None:
        m.set_body(args)
    m.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
    bus.send_message(m, Gio.DBusSendMessageFlags.NONE)
    bus.flush_sync(None)
    return time.monotonic()


def status():
    reply = call("Get", GLib.Variant("(ss)", (PLAYER, "PlaybackStatus")), PROPS)
    return reply.unpack()[0]


def wait_status(want, limit=10):
    end = time.monotonic() + limit
    while status() != want:
        if time.monotonic() > end:
            raise RuntimeError(f"the player did not reach {want} (it is {status()})")
        time.sleep(0.02)


def set_volume(gain):
    return send("Set", GLib.Variant("(ssv)", (PLAYER, "Volume", GLib.Variant("d", gain))), PROPS)


def loud_from(samples, start):
    """The first frame at or after START that is sound, or None."""
    for i in range(start, len(samples)):
        if abs(samples[i]) > LOUD:
            return i
    return None


def quiet_from(samples, start):
    """The first frame at or after START of a stretch of QUIET_FOR seconds of
    silence, or None."""
    need = int(QUIET_FOR * RATE)
    run = 0
    for i in range(start, len(samples)):
        if abs(samples[i]) > LOUD:
            run = 0
        else:
            run += 1
            if run >= need:
                return i - need + 1
    return None


def level_db(samples, start):
    window = samples[start:start + WINDOW]
    if not window:
        return -200.0
    power = sum(v * v for v in window) / len(window)
    return 10 * math.log10(power / 32768 ** 2) if power > 0 else -200.0


def crosses(samples, start, reference, drop):
    """The first frame at or after START where the level (3 ms windows, a
    window a step) is DROP dB from REFERENCE on the way it should go:
    below it for a drop, above REFERENCE - |drop| for a rise."""
    for w in range(start, len(samples) - WINDOW, WINDOW // 3):
        level = level_db(samples, w)
        if drop > 0 and level < reference - drop:
            return w
        if drop < 0 and level > reference + drop:
            return w
    return None


def heard(monitor, moment, find, side=0, settle=0.6):
    """Waits SETTLE seconds, then the delay from MOMENT to the arrival of the
    frame FIND picks (from the first frame that came in after MOMENT)."""
    time.sleep(settle)
    samples = monitor.channel(side)
    frame = find(samples, monitor.first_frame_after(moment))
    if frame is None:
        return float("nan")
    return monitor.arrival(frame) - moment


def reference_db(monitor, side):
    samples = monitor.channel(side)
    return level_db(samples, max(0, len(samples) - 3 * WINDOW))


def window_id():
    for _ in range(200):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vesk$"],
                             capture_output=True, text=True).stdout.split()
        if out:
            return out[0]
        time.sleep(0.05)
    raise RuntimeError("the player's window did not show")


class Pointer:
    """Presses and releases the first mouse button through XTest on a connection
    of its own (libX11 and libXtst, which xdotool needs too): a click can be
    stamped to the moment it left, where an xdotool run takes its own 150 ms and
    more to start and end."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")

    def click(self, window, x, y):
        """Clicks at X, Y in the window (96 DPI: twips / 15); returns the moment
        the release had been sent."""
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y)],
                       check=True)
        time.sleep(0.05)
        for pressed in (1, 0):
            self.xtst.XTestFakeButtonEvent(self.display, 1, pressed, 0)
            self.x11.XFlush(self.display)
        return time.monotonic()


def seek(seconds):
    return send("Seek", GLib.Variant("(x)", (int(seconds * 1_000_000),)))


def main():
    monitor = Monitor(os.environ.get("VESK_MONITOR", "nullsink.monitor"))
    player = subprocess.Popen([vesk], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = window_id()
        pointer = Pointer()
        while True:
            try:
                status()
                break
            except GLib.Error:
                time.sleep(0.05)
        call("OpenUri", GLib.Variant("(s)", ("file://" + track,)))
        wait_status("Playing")
        time.sleep(1)
        figures = {}

        def note(what, delay):
            figures.setdefault(what, []).append(delay)

        for r in range(rounds):
            # Playing from somewhere in the first 40 s.
            note("Pause: silent", heard(monitor, send("Pause"), quiet_from))
            wait_status("Paused")
            note("Play after Pause: heard", heard(monitor, send("Play"), loud_from))
            wait_status("Playing")
            time.sleep(0.3)
            note("Stop: silent", heard(monitor, send("Stop"), quiet_from))
            wait_status("Stopped")
            note("Play after Stop: heard", heard(monitor, send("Play"), loud_from))
            wait_status("Playing")
            time.sleep(0.5)
            # Into the silence after 40 s, and back into the tone.
            seek(41)
            time.sleep(1.0)
            note("Seek: heard", heard(monitor, seek(-31), loud_from))
            time.sleep(0.3)
            before = reference_db(monitor, 0)
            note("Volume down 40 dB: heard", heard(monitor, set_volume(0.01),
                                                   lambda s, f: crosses(s, f, before, 20)))
            note("Volume back up: heard", heard(monitor, set_volume(1.0),
                                                lambda s, f: crosses(s, f, before, -20)))
            time.sleep(0.3)
            # The balance's L and C: the right channel goes and comes back.
            before = reference_db(monitor, 1)
            note("Balance to the left: heard",
                 heard(monitor, pointer.click(window, 300, 88), lambda s, f: crosses(s, f, before, 20), 1))
            note("Balance to the centre: heard",
                 heard(monitor, pointer.click(window, 332, 88), lambda s, f: crosses(s, f, before, -20), 1))
            # A file handed over on the command line to the running, stopped player:
            # one it does not hold, then the one it holds, stopped.
            held = other if r % 2 == 0 else track  # not the one it played last
            for what in ("A file on the command line: heard", "... the file it holds: heard"):
                call("Stop")
                wait_status("Stopped")
                time.sleep(0.3)
                start = time.monotonic()
                subprocess.run([vesk, held], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                note("(that second launch: ended)", time.monotonic() - start)
                note(what, heard(monitor, start, loud_from))
                wait_status("Playing")
                time.sleep(0.5)
        for what, delays in figures.items():
            good = sorted(d for d in delays if d == d)
            missed = len(delays) - len(good)
            if not good:
                print(f"{what:<36} not seen in {len(delays)} tries")
                continue
            print(f"{what:<36} median {1000 * statistics.median(good):6.1f} ms, "
                  f"min {1000 * good[0]:6.1f}, max {1000 * good[-1]:6.1f} ({len(good)} tries"
                  + (f", {missed} not seen)" if missed else ")"))
    finally:
        player.terminate()
        player.wait()
        monitor.stop()


main()
