#!/usr/bin/env bash
# A category bound to a folder shows the folder's entries and follows it: folders first, then
# files in a file manager's order, hidden ones left out; a file created, renamed and deleted by
# the test is seen in the window each time; the folder removed shows one line saying so, and
# restored comes back on its own. A click on an entry opens it as a link does (a program runs);
# a click on a FIFO or a symbolic link to nothing says what it is and opens nothing. The rows are read as a screen reader reads
# them, from the accessible tree.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

folder="$KV_TMP/watched folder"
mkdir -p "$folder/sub folder"
touch "$folder/file10.txt" "$folder/file2.txt" "$folder/.hidden"
mkfifo "$folder/pipe"
ln -s "$KV_TMP/nowhere" "$folder/broken"
{ echo '#!/bin/bash'; record_call runner '"$#"'; } >"$folder/run me"
chmod +x "$folder/run me"

create_default_config
cfg="$KV_APPDIR/$KV_CONFIG"
write_u8 "$cfg" "$KV_OFF_AUTO_MODE" 0
write_u8 "$cfg" $((KV_OFF_CATEGORIES + KV_CATEGORY_OFF_EXPANDED)) 1
printf '[Folders]\nCategory1=%s\n' "$folder" >"$KV_APPDIR/Kestrava.ini"
config_sum=$(md5sum <"$cfg")

start_accessibility_bus
start_app_and_wait

rows_py="$(dirname "${BASH_SOURCE[0]}")/category_rows.py"
rows() { /usr/bin/python3 "$rows_py" Example 2>/dev/null | paste -sd '|'; }
# expect_rows WHAT ROWS: the category shows ROWS ('|' between them) within 5 s.
expect_rows() {
    _kv_rows_are() { [[ "$(rows)" == "$2" ]]; }
    poll_until 5 _kv_rows_are "$1" "$2" || fail "$1: the category shows '$(rows)', expected '$2'"
}

expect_rows "at the start" "sub folder|broken|file2.txt|file10.txt|pipe|run me"
touch "$folder/download.part"
expect_rows "a file created" "sub folder|broken|download.part|file2.txt|file10.txt|pipe|run me"
mv "$folder/download.part" "$folder/report.pdf"
expect_rows "the file renamed" "sub folder|broken|file2.txt|file10.txt|pipe|report.pdf|run me"
rm "$folder/report.pdf"
expect_rows "the file deleted" "sub folder|broken|file2.txt|file10.txt|pipe|run me"

mv "$folder" "$folder.away"
expect_rows "the folder removed" "Folder not found: $folder"
mv "$folder.away" "$folder"
expect_rows "the folder restored" "sub folder|broken|file2.txt|file10.txt|pipe|run me"

# A program in the folder runs as a link of it would.
/usr/bin/python3 "$rows_py" Example "run me" || fail "the row 'run me' could not be pressed"
wait_for_call runner 10 || fail "pressing 'run me' did not run it within 10 s"

# A FIFO is never opened: the click says what it is.
/usr/bin/python3 "$rows_py" Example pipe || fail "the row 'pipe' could not be pressed"
box=$(wait_for_window '^Execute File$' 10) || fail "pressing the FIFO's row showed no message"
xdotool windowactivate --sync "$box" key Return
window_paints "after the FIFO's message"
# Nor is a symbolic link to nothing: it is listed, and refused on a click.
/usr/bin/python3 "$rows_py" Example broken || fail "the row 'broken' could not be pressed"
box=$(wait_for_window '^Execute File$' 10) || fail "pressing the broken link's row showed no message"
xdotool windowactivate --sync "$box" key Return
window_paints "after the broken link's message"

# The folder's changes never touched the configuration file.
[[ $(md5sum <"$cfg") == "$config_sum" ]] || fail "the configuration file changed for the folder's changes"
stop_app TERM
pass
