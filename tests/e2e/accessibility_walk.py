"""What a screen reader finds in the running launcher, over AT-SPI (test_accessibility.sh).

    accessibility_walk.py CASES

CASES is a JSON object:
    "categories": [{"name", "open", "links": [{"name", "path"}]}], as the window shows them
    "start": the name of the link to start through its action
    "buttons": names the small controls of the main window must have
    "settings_tabs": the names Tab reaches in the settings form, in order, round once

Walks the application's accessible tree as a screen reader does and exits non-zero with a message
saying what was expected when something differs. Keys are pressed with xdotool.
"""

import json
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def wait_for(what, probe, timeout=10.0):
    """Polls probe until it returns something true, pumping the main loop; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        pump(0.05)
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            sys.exit(f"FAIL: {what} within {timeout} s")


def pump(seconds):
    """Lets libatspi deliver events for a while."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not context.iteration(False):
            time.sleep(0.01)


def children(node):
    node.clear_cache()
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def descendants(node):
    for child in children(node):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def do_action(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    fail(f"'{node.name}' has no action '{name}' (it has {actions(node)})")
    return False


def called(node):
    """What a screen reader calls a control: its name; a drop-down list's name is its chosen
    entry, and the caption labelling it says what it is."""
    if node.getRoleName() == "combo box":
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    target = relation.getTarget(i)
                    if target.getRoleName() == "label":
                        return target.name
    return node.name


def the_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "Kestrava":
            app.set_cache_mask(Atspi.Cache.NONE)
            return app
    return None


def main_window(app):
    for window in children(app):
        if window.name == "Kestrava":
            return window
    return None


def panels_by_name(window):
    return {node.name: node for node in descendants(window) if node.getRoleName() == "panel" and node.name}


def check_category(panel, category):
    kids = children(panel)
    header = kids[0] if kids else None
    if header is None or header.name != category["name"]:
        fail(f"category '{category['name']}': its first child is '{header and header.name}', expected its header")
        return
    if "expanded" not in states(header) or "expandable" not in states(header):
        fail(f"category '{category['name']}': the header is {sorted(states(header))}, expected expandable and expanded")
    rows = [(k.name, k.description, k.getRoleName(), actions(k)) for k in kids[1:1 + len(category["links"])]]
    expected = [(link["name"], link["path"], "push button", ["Press"]) for link in category["links"]]
    if rows != expected:
        fail(f"category '{category['name']}': its links read {rows}, expected {expected}")


def focused_name(events, settle=0.3, timeout=5.0):
    """The name of what has the focus after a key: the last focus event once they stop coming."""
    deadline = time.monotonic() + timeout
    count = len(events)
    while len(events) == count and time.monotonic() < deadline:
        pump(0.05)
    while True:
        seen = len(events)
        pump(settle)
        if len(events) == seen:
            break
    return events[-1] if len(events) > count else None


def main():
    cases = json.loads(sys.argv[1])
    app = wait_for("the launcher did not show up on the accessibility bus", the_application, 20)
    window = wait_for("the launcher's main window was not in its accessible tree", lambda: main_window(app))

    # Every category by name, every link of an open one by name with its path; a shut one opens
    # through its header's action.
    panels = panels_by_name(window)
    for category in cases["categories"]:
        panel = panels.get(category["name"])
        if panel is None:
            fail(f"no category '{category['name']}' among {sorted(panels)}")
            continue
        if not category["open"]:
            header = children(panel)[0]
            if "collapsed" not in states(header):
                fail(f"category '{category['name']}': the shut header is {sorted(states(header))}, expected collapsed")
            do_action(header, "Toggle")
            wait_for(f"category '{category['name']}' did not open through its header's action",
                     lambda: len(children(panel)) > 2 and "expanded" in states(children(panel)[0]))
        check_category(panel, category)

    # The small controls say what they are; the clock says the time.
    names = {node.name for node in descendants(window)}
    for name in cases["buttons"]:
        if name not in names:
            fail(f"no control named '{name}' in the main window")
    nameless = [node.getRoleName() for node in descendants(window)
                if node.getRoleName() in ("push button", "check box", "slider") and not node.name]
    if nameless:
        fail(f"controls without a name: {nameless}")
    if not any(re.fullmatch(r"\d{1,2}:\d\d:\d\d( [AP]M)?", n or "") for n in names):
        fail(f"no control is named by the time; the names are {sorted(n for n in names if n)}")

    # A link starts through its action (the shell sees the program run).
    start = next((n for n in descendants(window) if n.name == cases["start"] and n.getRoleName() == "push button"),
                 None)
    if start is None:
        fail(f"no link '{cases['start']}' to start")
    else:
        do_action(start, "Press")

    # The settings form, opened through the configuration button's action; Tab goes round it.
    events = []
    pyatspi.Registry.registerEventListener(
        lambda e: e.detail1 and events.append(called(e.source)), "object:state-changed:focused")
    pump(0.5)  # the launcher learns that someone listens
    config = next(n for n in descendants(window) if n.name == "Kestrava Configuration")
    do_action(config, "Press")
    wait_for("the settings form did not open", lambda: any(w.name == "Kestrava Configuration" for w in children(app)))
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Kestrava Configuration$",
                    "windowactivate", "--sync"], check=True, stdout=subprocess.DEVNULL)
    expected = cases["settings_tabs"]
    seen = []
    for _ in range(len(expected)):  # to the first stop of the table
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        name = focused_name(events)
        if name == expected[0]:
            seen = [name]
            break
    for _ in range(len(expected)):
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        seen.append(focused_name(events))
    if seen != expected + expected[:1]:
        fail(f"Tab went through the settings form as {seen}, expected {expected} and back to its start")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    wait_for("the settings form did not close on Escape",
             lambda: not any(w.name == "Kestrava Configuration" and "showing" in states(w) for w in children(app)))

    # Typed into the main window, a search: its field says what it found.
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Kestrava$", "windowactivate",
                    "--sync"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["xdotool", "type", "--delay", "30", cases["find"]], check=True)

    def find_field():
        return next((n for n in descendants(window) if n.name == "Find a link" and "showing" in states(n)), None)

    field = wait_for(f"typing '{cases['find']}' showed no find field", find_field)
    wait_for(f"the find field did not say '{cases['find_says']}'", lambda: field.description == cases["find_says"])
    subprocess.run(["xdotool", "key", "Escape"], check=True)

    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
