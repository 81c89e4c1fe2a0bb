#!/usr/bin/python3
# Reads the running "vesk" application over AT-SPI, as a screen reader does.
#
#   atspi-controls.py UNTIL           prints every accessible, one a line:
#                                     window<TAB>role<TAB>name<TAB>description
#   atspi-controls.py --press DESC    presses the control described as DESC
#   atspi-controls.py --focus DESC    gives it the keyboard focus
#   atspi-controls.py --value DESC    prints its value (a slider's)
#   atspi-controls.py --centre DESC   prints the middle of it on the screen: X Y
#   atspi-controls.py --focused       prints the description of the control
#                                     that has the focus ("" for none)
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


verb = sys.argv[1] if sys.argv[1].startswith("--") else None
until = sys.argv[2] if verb and len(sys.argv) > 2 else (None if verb else sys.argv[1])
deadline = time.time() + 15
while True:
    rows = tree()
    if rows is not None:
        if until is None:
            found = rows
        elif until.startswith("window:"):
            # "window:NAME" waits for a window of that name instead.
            found = [r for r in rows if r[0] == until[len("window:"):]]
        else:
            found = [r for r in rows if r[4] == until]
        # The windows' controls come with their first show.
        if found or time.time() > deadline:
            break
    elif time.time() > deadline:
        sys.exit("no application named vesk on the accessibility bus")
    time.sleep(0.1)
if verb == "--focused":
    focused = [r for r in rows if r[1].getState().contains(pyatspi.STATE_FOCUSED)]
    print(focused[0][4] if focused else "")
elif verb:
    if not found:
        sys.exit(f"nothing described as {until!r}")
    node = found[0][1]
    if verb == "--press":
        node.queryAction().doAction(0)
    elif verb == "--focus":
        if not node.queryComponent().grabFocus():
            sys.exit(f"{until!r} did not take the focus")
    elif verb == "--value":
        print(node.queryValue().currentValue)
    elif verb == "--centre":
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(box.x + box.width // 2, box.y + box.height // 2)
    else:
        sys.exit(f"unknown {verb}")
else:
    for window, _, role, name, description in rows:
        name = name.replace("\n", " ")  # one line per accessible
        print(f"{window}\t{role}\t{name}\t{description}")
