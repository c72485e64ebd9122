#!/usr/bin/env bash
# Finding a link from the keyboard, as a person types it (XTEST): with the window active, typed
# letters bring up the find field on the screen and Return starts the link found; Escape takes
# the field away. With the window hidden, Ctrl+Alt+M shows the window ready to type: the keys sent
# straight after it, with no pause, reach the search while the window manager is still mapping
# the window, and the program found really runs. The counts of the starts go into a file of
# their own.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

command -v import >/dev/null || skip "ImageMagick's 'import' is not installed"

programs="$KV_TMP/programs"
mkdir -p "$programs"
for name in firefox editor; do
    { echo '#!/bin/bash'; record_call "$name" '"$0"'; } >"$programs/$name"
    chmod +x "$programs/$name"
done

create_default_config
cfg="$KV_APPDIR/$KV_CONFIG"
write_u8 "$cfg" "$KV_OFF_AUTO_MODE" 0
set_link "$cfg" 0 0 "$KV_LINK_TYPE_APPLICATION" "Firefox" "$programs/firefox"
set_link "$cfg" 0 1 "$KV_LINK_TYPE_APPLICATION" "Text Editor" "$programs/editor"
# Shut, so that only a search shows the links.
write_u8 "$cfg" $((KV_OFF_CATEGORIES + KV_CATEGORY_OFF_EXPANDED)) 0

start_app_and_wait

# field_pixels: how many pixels of the find field's light background the window shows.
field_pixels() {
    import -window "$APP_WIN" -depth 8 txt:- 2>/dev/null | grep -ci '#FFFFF0' || true
}
field_shown() { (($(field_pixels) > 300)); }
field_gone() { (($(field_pixels) == 0)); }

field_gone || fail "before any key the window shows $(field_pixels) pixels of the find field's colour"
xdotool windowactivate --sync "$APP_WIN"
xdotool type --delay 20 edit
poll_until 5 field_shown || fail "typing 'edit' into the active window showed no find field ($(field_pixels) pixels)"
xdotool key Escape
poll_until 5 field_gone || fail "Escape left the find field on the screen ($(field_pixels) pixels)"

xdotool type --delay 20 fire
xdotool key Return
wait_for_call firefox 10 || fail "'fire' and Return in the active window started nothing within 10 s"
poll_until 5 field_gone || fail "the find field stayed on the screen after the start"

# Hidden, then the hot key and the typing in one go, with no pause between keys.
not_viewable() { ! window_visible "$APP_WIN"; }
viewable() { window_visible "$APP_WIN"; }
xdotool windowunmap "$APP_WIN"
poll_until 5 not_viewable || fail "windowunmap left the main window viewable"
# One xdotool command, so that nothing waits between the keys ('type' would take every word
# after it as text to type).
xdotool key --delay 0 ctrl+alt+m e d i t Return
wait_for_call editor 10 ||
    fail "Ctrl+Alt+M, 'edit' and Return sent at once started nothing within 10 s (window viewable: $(viewable && echo yes || echo no))"
viewable || fail "Ctrl+Alt+M left the main window hidden"
[[ $(call_count firefox) == 1 && $(call_count editor) == 1 ]] ||
    fail "started firefox $(call_count firefox) and the editor $(call_count editor) times, expected once each"

# The keyboard is the desktop's again: another client can take it.
/usr/bin/python3 - <<'EOF' || fail "the keyboard stayed held after the window had it"
import ctypes, ctypes.util, sys, time
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
d = x.XOpenDisplay(None)
deadline = time.time() + 3
while time.time() < deadline:
    if x.XGrabKeyboard(d, x.XDefaultRootWindow(d), 0, 1, 1, 0) == 0:
        sys.exit(0)
    time.sleep(0.1)
sys.exit(1)
EOF

# Two starts counted, beside the configuration. The file is written two seconds after the last
# start: it may hold the first start alone for a moment.
wait_for_file "$KV_APPDIR/KVUI_Launches.txt" 5 || fail "no launch counts file beside the configuration"
two_counted() { [[ $(wc -l <"$KV_APPDIR/KVUI_Launches.txt") == 2 ]]; }
poll_until 5 two_counted ||
    fail "the launch counts file holds: $(cat "$KV_APPDIR/KVUI_Launches.txt")"

stop_app TERM
pass
