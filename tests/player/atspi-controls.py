#!/usr/bin/python3
# Reads the running "vesk" application over AT-SPI, as a screen reader does.
#
#   atspi-controls.py UNTIL          prints every accessible, one a line:
#                                    window<TAB>role<TAB>name<TAB>description
#   atspi-controls.py --press DESC   presses the button described as DESC
#
# Waits up to 15 s for the application and for its tree to hold the
# accessible described as UNTIL (or DESC), or with UNTIL "window:NAME" for a
# window of that name.
import sys
import time

import pyatspi


def find_app():
    desk = pyatspi.Registry.getDesktop(0)
    for i in range(desk.childCount):
        child = desk.getChildAtIndex(i)
        if child is not None and child.name == "vesk":
            return child
    return None


def walk(node, window, out):
    out.append((window, node, node.getRoleName(), node.name or "", node.description or ""))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, window, out)


def tree():
    app = find_app()
    if app is None:
        return None
    rows = []
    for i in range(app.childCount):
        top = app.getChildAtIndex(i)
        if top is not None:
            walk(top, top.name or "", rows)
    return rows


press = sys.argv[1] == "--press"
until = sys.argv[2] if press else sys.argv[1]
deadline = time.time() + 15
while True:
    rows = tree()
    if rows is not None:
        # "window:NAME" waits for a window of that name instead.
        if until.startswith("window:"):
            found = [r for r in rows if r[0] == until[len("window:"):]]
        else:
            found = [r for r in rows if r[4] == until]
        # The windows' controls come with their first show.
        if found or time.time() > deadline:
            break
    elif time.time() > deadline:
        sys.exit("no application named vesk on the accessibility bus")
    time.sleep(0.1)
if press:
    if not found:
        sys.exit(f"nothing described as {until!r}")
    found[0][1].queryAction().doAction(0)
else:
    for window, _, role, name, description in rows:
        name = name.replace("\n", " ")  # one line per accessible
        print(f"{window}\t{role}\t{name}\t{description}")
