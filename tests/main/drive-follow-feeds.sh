#!/usr/bin/env bash
# Drives the kwl program's real SDL window as a user who follows nobody while another user
# is live on kwl-server: the Watch tab offers the recommended users ("推荐关注"), the drive
# follows the live broadcaster from the first row and closes the offer ("完成"); the
# following feed ("关注") then lists the broadcast without a pull, and a tap on its row
# opens it in the player. Then the hot ("热门") and recent ("最新") feeds, each pulled down
# once, list it too: a tap on the first entry opens it again. Last, the hot feed's label
# "唱歌" lists a singer who is not live as a ranked-user row, and its follow button follows
# her. Screenshots of each feed and the label.
#   drive-follow-feeds.sh KWL DATA_ROOT DATABASE BROADCAST_ID HOST_ID VIEWER_ID SINGER_ID SCREENSHOT_PREFIX
source "$(dirname "$0")/drive-common.sh"
kwl=$1 root=$2 db=$3 broadcast=$4 host=$5 viewer=$6 singer=$7 prefix=$8
failure_shot="$prefix.failure.png"
start_kwl "$kwl" "$root"

count() { sqlite3 -cmd ".timeout 2000" "$db" "$1" 2>/dev/null || echo 0; }
follows() { count "SELECT COUNT(*) FROM follows WHERE follower_id = $viewer AND followee_id = ${1:-$host}"; }
players_opened() { grep -v page_end "$analytics" 2>/dev/null | grep -c '"page":"KWLPlayerViewController"'; }
players_closed() { grep page_end "$analytics" 2>/dev/null | grep -c '"page":"KWLPlayerViewController"'; }
watching() { count "SELECT COUNT(*) FROM viewers WHERE broadcast_id = $broadcast AND user_id = $viewer AND left_ms IS NULL"; }
# The screen is settled when a band of it stops changing.
band_sum() { import -window root -crop "${W}x200+0+$1" -depth 8 rgb:- 2>/dev/null | md5sum; }
settled() { local a b; a=$(band_sum "$1"); sleep 0.4; b=$(band_sum "$1"); [[ $a == "$b" ]]; }
# Opens the broadcast from the entry at (x, y): the player shows it and the server counts
# the viewer; then its close button (top right) leaves it.
open_and_close() {
  local x=$1 y=$2 opened
  opened=$(players_opened)
  click_until "$x" "$y" "((\$(players_opened) > opened))" 20
  until_true '(($(watching) == 1))' 30
  local closed
  closed=$(players_closed)
  click_until $((W - 25)) 45 "((\$(players_closed) > closed))" 20
  until_true 'page_shown KWLWatchViewController && settled 300' 20
}
# tab_to X: the feed tab at X in the bar, tapped until the bar shows it chosen, then the
# feed standing still.
tab_to() {
  local bar
  until_true 'settled 20 44' 20
  bar=$(band_sum 20 44)
  click_until "$1" 42 '[[ $(band_sum 20 44) != "$bar" ]]'
  until_true 'settled 20 44 && settled 300' 20
}
# Pulls the list down from (x, 180) by 250 points and lets go.
pull() {
  xdotool mousemove "$1" 180 mousedown 1
  for y in 200 240 280 320 360 400 430; do
    xdotool mousemove "$1" "$y"
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1
}

wait_for_window
until_true 'page_shown KWLWatchViewController' 60
# The offer of recommended users: the broadcaster is the first row; its follow button
# ("关注", tint red) turns to "已关注" and the server holds the follow; "完成" closes it.
until_true 'page_shown KWLRecommendFocusViewController' 60
until_true "is_tint $((W - 70)) 85" 20
until_true 'settled 64 200' 20
import -window root "$prefix.recommended.png" || fail "no screenshot of the recommended users"
click_until $((W - 50)) 99 '(($(follows) == 1))'
until_true 'settled 0 64' 20
click_until $((W - 30)) 42 'page_ended KWLRecommendFocusViewController'

# 关注, never pulled: the live row of the broadcaster shows and opens the player.
until_true 'settled 300' 20
import -window root "$prefix.following.png" || fail "no screenshot of the following feed"
open_and_close 187 300

# 热门, pulled once: the broadcast is listed; its row opens the player.
tab_to 187
pull 187
until_true 'settled 300' 20
import -window root "$prefix.hot.png" || fail "no screenshot of the hot feed"
open_and_close 187 300

# 最新, pulled once: the broadcast is the first card.
tab_to 241
pull 187
until_true 'settled 300' 20
import -window root "$prefix.recent.png" || fail "no screenshot of the recent feed"
open_and_close 60 130
# 热门's first label, "唱歌": the singer's row with its follow button (tint red at the right).
tab_to 187
click_until 95 90 'page_shown KWLLiveLabelViewController'
until_true 'settled 100' 20
# The first display row, below the bar, with a tint pixel where the follow button stands.
follow_row() {
  import -window root -crop 70x596+295+64 -depth 8 txt:- 2>/dev/null |
    awk -F'[ ,:()]+' 'NR > 1 && $3 > 200 && $4 < 130 && $5 < 130 { print $2 + 64; exit }'
}
until_true '[[ -n $(follow_row) ]]' 20
import -window root "$prefix.label.png" || fail "no screenshot of the label"
row=$(follow_row)
click_until 330 $((row + 12)) '(($(follows "$singer") == 1))'
echo "drive: followed the broadcaster from the recommended users and opened the broadcast from 关注, 热门 and 最新, and followed a singer from the label 唱歌 in $SECONDS s"
