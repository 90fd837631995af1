#!/usr/bin/env bash
# Drives the kwl program's real SDL window as a viewer of a live broadcast on kwl-server,
# inside an X display of exactly one window size (375 x 667 points at scale 1): the
# broadcast opened by app link, then mouse clicks and typed text through xdotool on the room
# overlay. Each step waits for what the server's database or the program's analytics log
# holds, polling with a bound; the run stops itself.
# Then a gift is sent from the panel (the server holds it once and the balance drops once),
# the detail panel opens from the info button, and, once the script has asked the test to
# stop the broadcast (by creating STOP_FILE), the ended state shows and its alert's close
# button leaves the room.
#   drive-viewer-room.sh KWL DATA_ROOT DATABASE BROADCAST_ID VIEWER_ID COMMENT SCREENSHOT STOP_FILE
source "$(dirname "$0")/drive-common.sh"
kwl=$1 root=$2 db=$3 broadcast=$4 viewer=$5 comment=$6 shot=$7 stop_file=$8
# The room overlay's input bar: 56 points at the bottom; the comment field from the left,
# then the info, share and gift buttons (48 points apart) from the right.
bar_y=$((H - 28))

start_kwl "$kwl" "$root" --open-url "kwl://broadcasts/$broadcast"

count() { sqlite3 -cmd ".timeout 2000" "$db" "$1" 2>/dev/null || echo 0; }
comments() { count "SELECT COUNT(*) FROM activities WHERE broadcast_id = $broadcast AND user_id = $viewer AND kind = 'comment' AND body = '$comment'"; }
likes() { count "SELECT COUNT(*) FROM activities WHERE broadcast_id = $broadcast AND user_id = $viewer AND kind = 'like'"; }
gifts() { count "SELECT COUNT(*) FROM gifts WHERE sender_id = $viewer AND broadcast_id = $broadcast"; }
balance() { count "SELECT COALESCE(SUM(delta), 0) FROM balance_entries WHERE user_id = $viewer"; }
joined() { count "SELECT COUNT(*) FROM viewers WHERE broadcast_id = $broadcast AND user_id = $viewer"; }
# The middle of the display changes from one look to the next: the picture moves.
middle_sum() { import -window root -crop "200x120+87+200" -depth 8 rgb:- 2>/dev/null | md5sum; }
moving() { local a b; a=$(middle_sum); sleep 0.3; b=$(middle_sum); [[ $a != "$b" ]]; }

wait_for_window
until_true 'page_shown KWLPlayerViewController' 60
until_true '(($(joined) > 0))' 30
until_true moving 60

# The comment field takes the click, the typing and the return key: typed again while the
# field shows none of it (a click lost under load leaves the typing nowhere).
type_into 110 $bar_y $((H - 56)) 56 "$comment"
xdotool key Return
until_true '(($(comments) == 1))' 30
(($(likes) == 0)) || fail "a click on the comment field was taken for a like"

# A tap on the picture is a like, drawn at once as a heart rising at the right over the
# black band below the picture, and sent with the next batch.
hearts_region() { import -window root -crop "50x90+315+480" -depth 8 rgb:- 2>/dev/null | od -An -v -tu1 | tr -s ' ' '\n' | awk '$1 > 60 { n++ } END { print n + 0 }'; }
(($(hearts_region) == 0)) || fail "the heart region is not empty before the tap"
click_until 120 300 '(($(hearts_region) > 20))'
import -window root "$shot" || fail "no screenshot"
until_true '(($(likes) >= 1))' 30

# The share button opens the share sheet: its followers button shares the broadcast on the
# server and the sheet goes; WeChat without its app says so in the sheet, and a tap above
# the panel closes it.
shares() { count "SELECT COUNT(*) FROM broadcast_shares WHERE broadcast_id = $broadcast AND user_id = $viewer AND kind = 'followers'"; }
# The red rim of the followers icon at the panel's first place, 160 points from the bottom.
panel_up() { import -window root -crop "1x1+35+572" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | awk '{ exit !($1 > 200 && $2 < 140) }'; }
share_x=$((W - 6 - 38 - 10 - 19))
sheets_opened() { grep -v "page_end" "$analytics" 2>/dev/null | grep -c '"page":"KWLShareActivityViewController"'; }
click_until $share_x $bar_y '(($(sheets_opened) == 1))'
until_true panel_up 10
# The panel's places take taps once it stands still; the tap closes the sheet.
until_true 'settled 507 160' 10
click_until 54 572 '! panel_up'
until_true '(($(shares) == 1))' 30
# The closing sheet ignores a new share tap until it is gone: tap until the panel is up.
click_until $share_x $bar_y '(($(sheets_opened) == 2))'
until_true panel_up 10
until_true 'settled 507 160' 10
# WeChat's place: its notice slides down over the top of the room.
until_true 'settled 0 34' 10
notice_top=$(band_sum 0 34)
click_until 321 572 '[[ $(band_sum 0 34) != "$notice_top" ]]' 20
until_true 'settled 0 34' 10
import -window root "${KWL_SCREENSHOT_DIR:-${shot%/*}}/real_window_viewer_share.png" || fail "no screenshot of the share sheet"
panel_up || fail "the sheet closed although WeChat is missing"
click_until 187 300 '! panel_up'
(($(shares) == 1)) || fail "a second followers share was recorded"
# The sheet has gone once its page has ended, as often as it opened.
sheets_ended() { grep "page_end" "$analytics" 2>/dev/null | grep -c '"page":"KWLShareActivityViewController"'; }
until_true '(($(sheets_ended) == 2))' 10
until_true "settled $((H - 160)) 160" 10

# The gift button opens the gift panel.
click_until $((W - 6 - 19)) $bar_y 'page_shown KWLGiftViewController'

# The panel's balance, the gold figure at its bottom left, read off the screen (digits only).
balance_shown() {
  import -window root -crop "120x30+10+$((H - 41))" -depth 8 png:- 2>/dev/null | convert png:- -resize 300% -negate -colorspace Gray png:- |
    tesseract stdin stdout --psm 7 -c tessedit_char_whitelist=0123456789, 2>/dev/null | tr -dc '0-9'
}
# "赞助" at the panel's bottom right, grey until a gift is chosen, then gold.
sponsor_gold() { local r g b; IFS=, read -r r g b <<<"$(pixel $((W - 75)) $((H - 35)))"; ((r > 200 && g > 140 && g < 210 && b < 90)); }

# The first gift (one gold bar) is taken once the panel shows the server's balance (a tap
# before it came is refused for want of gold bars); then "赞助": one gift, one debit, also
# when the server is asked again a moment later.
before=$(balance)
until_true '[[ $(balance_shown) == "$before" ]]' 30
click_until 49 440 sponsor_gold
click_until $((W - 45)) $((H - 26)) 'page_ended KWLGiftViewController'
until_true '(($(gifts) == 1))' 30
until_true '(($(balance) == before - 1))' 10
until_true 'settled 480 187' 10
(($(gifts) == 1 && $(balance) == before - 1)) || fail "the gift was taken more than once"
import -window root "$shot.gift.png"

# The info button opens the detail panel, and a tap above it closes it.
click_until $((W - 6 - 19 - 96)) $bar_y 'page_shown KWLBroadcastDetailViewController'
until_true "settled $((H - 160)) 160" 10
import -window root "$shot.detail.png"
click_until 187 120 'page_ended KWLBroadcastDetailViewController'
until_true "settled $((H - 160)) 160" 10

# Print Screen takes a screenshot of the room, which the server hears of once.
snapshots() { count "SELECT COUNT(*) FROM broadcast_snapshots WHERE broadcast_id = $broadcast AND user_id = $viewer"; }
xdotool key Print
until_true '(($(snapshots) == 1))' 30

# The broadcaster stops: the room says so, and the alert's close button leaves it.
touch "$stop_file"
until_true 'is_white 100 330 && is_white 280 300' 60
import -window root "$shot.ended.png"
click 187 352
until_true 'page_ended KWLPlayerViewController' 30
echo "drive: commented, liked, sent a gift, opened the detail panel, took a screenshot and left the ended room of broadcast $broadcast"
