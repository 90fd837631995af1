#!/usr/bin/env bash
# Drives the kwl program's real SDL window, signed in, through the own profile tab: the tab
# item, "分享" with the sheet's WeChat friend and moments places, the followers row (one
# follower: a white row under the bar) and the follower's card (follow, blacklist and
# unblacklist from it: the counts it then shows are the server's), the list's back button, the
# followings row (nobody
# followed: the grey empty view with its tip), back again, and the header band to the edit
# profile screen. Screenshots of the tab, the share sheet and each list.
#   drive-profile-tab.sh KWL DATA_ROOT SCREENSHOT_PREFIX
source "$(dirname "$0")/drive-common.sh"
kwl=$1 root=$2 prefix=$3
start_kwl "$kwl" "$root"
failure_shot="$prefix.failure.png"
is_pure_white() { [[ $(pixel "$1" "$2") == "255,255,255" ]]; }

wait_for_window
until_true 'page_shown KWLWatchViewController' 60
skip_recommended_users
until_true 'settled 547' 30
# The third tab item.
click_until 312 640 'page_shown KWLProfileViewController'
until_true 'settled 360' 30
import -window root "$prefix.tab.png" || fail "no screenshot of the tab"

# "分享" at the right of the bar opens the share sheet; "微信好友" (the third place) and then,
# from the sheet opened again, "朋友圈" (the first) each hand the profile's page to WeChat,
# which writes the share to the program's social log; the sheet closes after each.
social_log="$root/Library/Logs/social.log"
shares_logged() { grep -o "\"page_url\"" "$social_log" 2>/dev/null | wc -l; }
sheets_ended() { grep "page_end" "$analytics" 2>/dev/null | grep -c '"page":"KWLShareActivityViewController"'; }
sheets_opened() { grep -v "page_end" "$analytics" 2>/dev/null | grep -c '"page":"KWLShareActivityViewController"'; }
# The WeChat icon's green (left of its white bubbles) at the sheet's third place.
sheet_up() { local p; p=$(pixel 284 572); IFS=, read -r r g b <<<"$p"; ((g > 150 && r < 120 && b < 120)); }
click_until 345 42 '(($(sheets_opened) == 1))'
until_true sheet_up 10
until_true 'settled 480 187' 10
import -window root "$prefix.share.png" || fail "no screenshot of the share sheet"
click_until 298 572 '(($(shares_logged) == 1))'

until_true '(($(sheets_ended) == 1))' 30
until_true '! sheet_up' 10
# A closing sheet ignores a new tap on "分享" until it is gone: tap until the sheet is up.
click_until 345 42 '(($(sheets_opened) == 2))'
until_true sheet_up 10
until_true 'settled 480 187' 10
click_until 75 572 '(($(shares_logged) == 2))'

until_true '(($(sheets_ended) == 2))' 30
until_true '! sheet_up' 10
# "分享成功" shows over the bar at each share; the bar takes clicks again once it has gone.
until_true '[[ $(pixel 100 30) == "37,37,37" ]]' 15
# The sheet's dismissal ends before the next screen can come.
until_true 'settled 0 667' 15

# "我的粉丝", the sixth row.
click_until 180 423 'page_shown KWLProfileFollowedUsersViewController'

until_true 'is_pure_white 200 100' 30
until_true 'settled 64' 30
import -window root "$prefix.followers.png" || fail "no screenshot of the followers"

# The follower's row opens the follower's card (305 points high without sponsors: from
# y 181, its counters row at 389..424, its bottom bar's follow button at 460, its settings
# button at 69,206, its close button at 305,206). The card follows the fan, blacklists and
# takes the fan off the blacklist from its sheet ("加入黑名单", then "解除黑名单", the first
# item at 591); the counters it then shows must be those of a card opened afresh, which
# reads the fan from the server.
counters() { import -window root -crop 280x35+47+389 -depth 8 rgb:- 2>/dev/null | md5sum; }
# Up: the screen dimmed around the card, and the card's white at its left margin.
card_up() {
  [[ $(pixel 10 600) =~ ^([0-9]+),([0-9]+),([0-9]+)$ ]] && ((BASH_REMATCH[1] < 110)) &&
    [[ $(pixel 60 300) == "255,255,255" ]]
}
card_down() { ! card_up; }
counters_settled() { local a; a=$(counters); sleep 0.3; [[ $a == "$(counters)" ]]; }
open_card() {
  click_until 150 100 card_up
  until_true 'settled 181' 30
  until_true counters_settled 10
}
# The sheet's first item, clicked once the sheet stands still (a click while it slides in
# may be lost on a loaded machine) and again until the sheet goes.
sheet_item() {
  click_until 69 206 'is_white 30 591'

  until_true 'settled 531' 10
  click_until 187 591 '! is_white 30 591'
}
open_card
before=$(counters)
# The follow button: a tap while the follow is on its way is not taken again.
click_until 187 460 '[[ $(counters) != "$before" ]]'

until_true counters_settled 10
followed=$(counters)
sheet_item
until_true '[[ $(counters) != "$followed" ]]' 30
until_true counters_settled 10
blocked=$(counters)
import -window root "$prefix.blocked.png" || fail "no screenshot of the blocked card"
sheet_item
until_true '[[ $(counters) != "$blocked" ]]' 30
until_true counters_settled 10
until_true 'settled 181' 30
shown=$(counters)
import -window root "$prefix.card.png" || fail "no screenshot of the card after the unblock"
click_until 305 206 card_down
open_card
# A card opened afresh shows the user the list row carries until its read of the fan from the
# server arrives, which a loaded machine may take seconds to answer and draw.
deadline=$((SECONDS + 30))
until [[ $(counters) == "$shown" ]]; do
  ((SECONDS < deadline)) || fail "the card showed other counts after the unblock than the server's"
  sleep 0.1
done
import -window root "$prefix.fresh.png" || fail "no screenshot of the card opened again"
[[ $shown != "$followed" ]] || fail "the block did not change the counts shown"
click_until 305 206 card_down
# The card fades out: the list takes the back button's click once the screen stands still.
until_true 'settled 181' 30

click_until 18 42 'page_ended KWLProfileFollowedUsersViewController'

# "我的关注": nobody yet, so no white row where the first one would be.
until_true 'settled 0 667' 15
click_until 180 379 'page_shown KWLProfileFollowingUsersViewController'

until_true 'settled 64' 30
is_pure_white 200 100 && fail "a row in an empty followings list"
import -window root "$prefix.following.png" || fail "no screenshot of the followings"
click_until 18 42 'page_ended KWLProfileFollowingUsersViewController'

# The header band opens the edit profile screen.
until_true 'settled 0 667' 15
click_until 250 130 'page_shown KWLEditProfileViewController'

echo "drive: the profile tab, both lists and the edit screen"
