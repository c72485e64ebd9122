#!/usr/bin/env bash
# A screen reader's view of the launcher, over AT-SPI on a private accessibility bus: every
# category is found by its name and every link by its name, with its path as description; a shut
# category opens through its header's action; a link started through its action really runs its
# program; the small buttons, the boxes and the slider have names, the clock is named by the
# time; and Tab goes round the settings form in the order of its table, as the focus events say.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

export KESTRAVA_HOME_URL=http://127.0.0.1:1/
use_private_applications
add_handler web x-scheme-handler/https x-scheme-handler/http

programs="$KV_TMP/programs"
mkdir -p "$programs"
{ echo '#!/bin/bash'; record_call notes '"$#"'; } >"$programs/notes"
chmod +x "$programs/notes"

CATEGORY_OFF_NAME=103000 # 50 bytes of text
category_at() { echo $((KV_OFF_CATEGORIES + $1 * KV_CATEGORY_SIZE)); }

create_default_config
cfg="$KV_APPDIR/$KV_CONFIG"
write_u8 "$cfg" "$KV_OFF_AUTO_MODE" 0
write_i32 "$cfg" "$KV_OFF_DOCK_POSITION" 4
# "Tools" open, with a program and a web page; "Places" shut, with a folder.
write_text "$cfg" $(($(category_at 0) + CATEGORY_OFF_NAME)) 50 Tools
write_text "$cfg" $(($(category_at 1) + CATEGORY_OFF_NAME)) 50 Places
set_link "$cfg" 0 0 "$KV_LINK_TYPE_APPLICATION" "Take notes" "$programs/notes"
set_link "$cfg" 0 1 "$KV_LINK_TYPE_WEBSITE" "Web page" "https://example.invalid/page"
set_link "$cfg" 1 0 "$KV_LINK_TYPE_FOLDER" "Temporary files" "$KV_TMP"
write_u8 "$cfg" $(($(category_at 0) + KV_CATEGORY_OFF_EXPANDED)) 1
write_u8 "$cfg" $(($(category_at 1) + KV_CATEGORY_OFF_EXPANDED)) 0

start_accessibility_bus
start_app_and_wait

cases=$(/usr/bin/python3 - "$programs/notes" "$KV_TMP" <<'EOF'
import json, sys
notes, tmp = sys.argv[1:]
print(json.dumps({
    "categories": [
        {"name": "Tools", "open": True, "links": [{"name": "Take notes", "path": notes},
                                                {"name": "Web page", "path": "https://example.invalid/page"}]},
        {"name": "Places", "open": False, "links": [{"name": "Temporary files", "path": tmp}]},
    ],
    "start": "Take notes",
    "buttons": [
        "Kestrava Configuration", "Toggles Auto-Mode", "Adjust the transparency of the interface.",
        "Logs off the current user.", "Restarts the system.", "Shuts down the system.",
        'Opens the standard Windows XP "Run" Dialog.', "Hides all windows, showing the desktop.",
        "Connects to the system's default internet connection.", "Add...", "Exit",
        "Click to add a link to category: Tools", "Click to delete category: Tools",
        'Click to toggle "Locked Open" for category: Places',
    ],
    "find": "web",
    "find_says": "1 match, Web page marked",
    "settings_tabs": [
        "Settings", "Auto-Mode", "Dock Window", "Always On Top", "Auto-Alpha", "Mouse Over Section Resize",
        "Interface Transparency (Manual Mode):", "Program Name:", "Centre", "Kestrava Homepage", "OK", "Cancel",
    ],
}))
EOF
)
/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/accessibility_walk.py" "$cases" ||
    fail "the accessible tree or the settings form's Tab order was not as expected (see above)"

wait_for_call notes 10 || fail "the link 'Take notes' started through its action did not run its program within 10 s"
[[ "$(call_count notes)" == 1 ]] || fail "the program ran $(call_count notes) times, expected once"
pid_alive "$APP_PID" || fail "the launcher exited"

stop_app TERM
pass
