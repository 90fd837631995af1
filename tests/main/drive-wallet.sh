#!/usr/bin/env bash
# Drives the kwl program's real SDL window, signed in, to buy gold bars: the profile tab,
# its "购置金条" row (the wallet's gold-bar page with the balance), the first package (60
# bars, bought through the sandbox store and validated by the server), until the counted
# balance has settled. Screenshots of the profile tab, the page before and after the
# purchase.
#   drive-wallet.sh KWL DATA_ROOT SCREENSHOT_PREFIX
source "$(dirname "$0")/drive-common.sh"
kwl=$1 root=$2 prefix=$3
start_kwl "$kwl" "$root"
failure_shot="$prefix.failure.png"

wait_for_window
until_true 'page_shown KWLWatchViewController' 60
skip_recommended_users
until_true 'settled 547' 30
click_until 312 640 'page_shown KWLProfileViewController'
until_true 'settled 360' 30
import -window root "$prefix.tab.png" || fail "no screenshot of the tab"

# "购置金条", the last row of the property section.
click_until 180 "${GOLD_BAR_ROW_Y:-555}" 'page_shown KWLPropertyBaseController'
# The balance and the packages have loaded when the page holds still.
until_true 'settled 64 300' 30
# The balance as the page draws it, the gold figure under "可用金条", read off the screen
# (digits only, the thousands' commas dropped).
balance_shown() {
  import -window root -crop "${W}x50+0+118" -depth 8 png:- 2>/dev/null | convert png:- -resize 300% -colorspace Gray png:- |
    tesseract stdin stdout --psm 7 -c tessedit_char_whitelist=0123456789, 2>/dev/null | tr -dc '0-9'
}
until_true '[[ -n $(balance_shown) ]]' 30
echo "drive: balance shown before: $(balance_shown)"
import -window root "$prefix.bars.png" || fail "no screenshot of the gold-bar page"

# The first package: charged by the store, validated by the server; the header then counts
# up to the new balance over about 2 s. The tap shows the waiting view at once: it is tapped
# until the page changes.
page=$(band_sum 64 540)
click_until 180 "${PACKAGE_ROW_Y:-258}" '[[ $(band_sum 64 540) != "$page" ]]'
# The count ends at the balance the test expects (the server's before the purchase and the
# package's bars); the figure shown is then printed for the test to compare with the server's.
until_true '[[ $(balance_shown) == "$BALANCE_AFTER" ]]' 40
until_true 'settled 64 146' 20
import -window root "$prefix.bought.png" || fail "no screenshot after the purchase"
echo "drive: balance shown after: $(balance_shown)"
echo "drive: the profile tab's gold-bar row, a package bought"
