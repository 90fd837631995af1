#!/usr/bin/env bash
# The drives' X server keeps every client that connects while others come and go: two
# clients open and close the display 300 times each, side by side, as a drive's polls
# (xdotool, import) do beside the program's own start; not one opening may fail.
#   drive-display-check.sh
source "$(dirname "$0")/drive-common.sh"
trap end_display EXIT
start_display 375x667
opens() {
  python3 - <<'PY'
import ctypes
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
failed = 0
for _ in range(300):
    display = x.XOpenDisplay(None)
    if display:
        x.XCloseDisplay(display)
    else:
        failed += 1
print(failed)
PY
}
first=$(mktemp)
opens >"$first" &
second=$(opens)
wait "$!"
failed=$(($(cat "$first") + second))
rm -f "$first"
echo "drive: $failed of 600 openings of $DISPLAY failed"
((failed == 0))
