#!/usr/bin/env python3
"""The rows a category of the running launcher shows, as its accessible tree tells them.

    category_rows.py NAME          prints the names of the category's rows, one a line
    category_rows.py NAME ROW      starts the row named ROW through its Press action

Exits 1 when the launcher or the category is not on the accessibility bus (yet).
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
import pyatspi  # noqa: E402


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def category(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != "Kestrava":
            continue
        app.set_cache_mask(Atspi.Cache.NONE)
        stack = children(app)
        while stack:
            node = stack.pop()
            if node is None:
                continue
            if node.getRoleName() == "panel" and node.name == name:
                return node
            stack.extend(children(node))
    return None


def main():
    panel = category(sys.argv[1])
    if panel is None:
        sys.exit(1)
    rows = [k for k in children(panel)[1:] if k is not None and k.getRoleName() == "push button"]
    if len(sys.argv) == 2:
        for row in rows:
            print(row.name)
        return
    for row in rows:
        if row.name == sys.argv[2]:
            action = row.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == "Press":
                    action.doAction(i)
                    return
    sys.exit(1)


if __name__ == "__main__":
    main()
