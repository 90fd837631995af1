#!/usr/bin/env bash
# Drives the kwl program's real SDL window through the phone sign-in of a new number, inside
# an X display of exactly one window size (375 x 667 points at scale 1, so the window fills
# the screen from (0, 0)): mouse clicks and typed text through xdotool, the SMS code from
# kwl-server's development outbox, and a screenshot of the display with ImageMagick.
# Every wait polls a condition with a bound; the run stops itself.
#   drive-phone-sign-in.sh KWL DATA_ROOT OUTBOX LINE_NUMBER SCREENSHOT
source "$(dirname "$0")/drive-common.sh"
kwl=$1 root=$2 outbox=$3 line=$4 shot=$5
start_kwl "$kwl" "$root"

wait_for_window
until_true 'page_shown KWLLoginViewController' 60
# The first picture is on the display (the sign-in screen's background is white).
is_pure_white() { [[ $(pixel "$1" "$2") == "255,255,255" ]]; }
until_true 'is_pure_white 5 5' 30

# The sign-in screen: the phone button is the first of the panel (domestic edition).
band=$(awk "BEGIN { print $H * 0.25 - 20 }")
panel_y=$(awk "BEGIN { print $H - $band - 160 }")
click_until $((W / 2)) "$(awk "BEGIN { printf \"%d\", $panel_y + 22 }")" 'page_shown KWLPhoneNumberLoginViewController'
# The presentation has ended when the disabled confirm button (pale red) is in its place;
# the phone field has the keyboard then. The send button turns usable once a digit is typed.
is_pale_red() { local p; p=$(pixel "$1" "$2"); IFS=, read -r r g b <<<"$p"; ((r > 230 && g > 120 && g < 200 && b > 120 && b < 200)); }
until_true "is_pale_red 40 $((64 + 128 + 54 + 20 + 10))" 30
xdotool type --delay 30 "$line"
until_true "is_tint $((W - 90 + 5)) $((64 + 74 + 12 + 5))" 30
click_until $((W - 55)) $((64 + 74 + 27)) "grep -q '^+86 $line ' '$outbox'"
code=$(sed -n "s/^+86 $line \([0-9]*\)$/\1/p" "$outbox" | tail -1)
type_into $((70 + (W - 150) / 2)) $((64 + 128 + 27)) $((64 + 128 + 10)) 34 "$code"
click_until $((W / 2)) $((64 + 128 + 54 + 20 + 22)) 'page_shown KWLOptimizeUserViewController'

# The first-login profile, once its avatar (grey where the phone screen is white) is in place.
avatar_grey() { local p; p=$(pixel 160 124); IFS=, read -r r g b <<<"$p"; ((r > 200 && r < 232 && g > 200 && g < 232)); }
until_true avatar_grey 30
type_into $((100 + (W - 120) / 2)) 225 210 30 "newhost"
until_true "is_tint 40 $((250 + 50 + 5))" 30
click_until $((W / 2)) $((250 + 50 + 22)) "grep -q '\"page_end\",\"page\":\"KWLOptimizeUserViewController\"' '$analytics'"

skip_recommended_users
# The tab bar: wait until the bottom band stops changing, then take the picture.
band_sum() { import -window root -crop "${W}x49+0+$((H - 49))" -depth 8 rgb:- 2>/dev/null | md5sum; }
stable_band() { local a b; a=$(band_sum); sleep 0.2; b=$(band_sum); [[ $a == "$b" ]]; }
until_true stable_band 30
import -window root "$shot" || fail "no screenshot"
echo "drive: signed in as newhost, screenshot $shot"
