#!/usr/bin/python3
# Waits, as a screen reader does, for an accessible of the given role and name
# to come up (AT-SPI's object:state-changed:showing), and exits 0 when it does,
# 1 when it has not within SECONDS. Prints "listening" once it listens.
#
#   atspi-shown.py SECONDS ROLE NAME
import sys

import pyatspi
from gi.repository import GLib

seconds, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
seen = False


def on_showing(event):
    global seen
    if event.detail1 != 1:
        return
    try:
        source = event.source
        if source.getRoleName() == role and source.name == name:
            seen = True
            pyatspi.Registry.stop()
    except Exception:  # gone again before it could be read
        pass


pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
GLib.timeout_add_seconds(seconds, pyatspi.Registry.stop)
print("listening", flush=True)
pyatspi.Registry.start()
sys.exit(0 if seen else 1)
