#!/usr/bin/python3
# Prints every accessible of the running "vesk" application, one a line:
# role<TAB>name<TAB>description. Waits up to 15 s for the application and
# for its tree to hold the accessible described as UNTIL (first argument).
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


def walk(node, out):
    out.append((node.getRoleName(), node.name or "", node.description or ""))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, out)


until = sys.argv[1]
deadline = time.time() + 15
while True:
    app = find_app()
    if app is not None:
        rows = []
        walk(app, rows)
        # The window's controls come with its first show.
        if any(d == until for _, _, d in rows) or time.time() > deadline:
            break
    elif time.time() > deadline:
        sys.exit("no application named vesk on the accessibility bus")
    time.sleep(0.1)
for role, name, description in rows:
    print(f"{role}\t{name}\t{description}")
