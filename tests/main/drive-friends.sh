#!/usr/bin/env bash
# Drives the kwl program's real SDL window, signed in as a user whose address book holds more
# numbers than the server matches in a day: once the program's upload at its start has reached
# the server, the Watch tab's search button (top right) opens the friends screen, whose
# section "通讯录好友（3）" lists the three friends matched within the budget, Alice (followed
# before), Bruno and Cyril as the test names them, read off the screen: the friend beyond the
# budget is not among them. Bruno's "关注他" follows him; then "全部关注" in the section's header
# follows Cyril and goes away.
# Screenshots of the list as it came, after the row's follow and after "全部关注".
#   drive-friends.sh KWL DATA_ROOT DATABASE ME_ID ROW_FRIEND_ID LAST_FRIEND_ID SCREENSHOT_PREFIX
source "$(dirname "$0")/drive-common.sh"
kwl=$1 root=$2 db=$3 me=$4 row_friend=$5 last_friend=$6 prefix=$7
failure_shot="$prefix.failure.png"
start_kwl "$kwl" "$root"

count() { sqlite3 -cmd ".timeout 2000" "$db" "$1" 2>/dev/null || echo 0; }
follows() { count "SELECT COUNT(*) FROM follows WHERE follower_id = $me AND followee_id = $1"; }
# Text read off the display by tesseract at three times the size: the names of the list's
# name column (room for four rows), and the count in the section's header.
ocr() {
  import -window root -crop "$1" -depth 8 png:- 2>/dev/null | convert png:- -resize 300% -colorspace Gray png:- |
    tesseract stdin stdout "${@:2}" 2>/dev/null
}
names() { ocr 200x230+50+114 --psm 6 | tr -s ' \n' ' ' | sed 's/ *$//'; }
header_count() { ocr 60x30+60+77 --psm 7 -c 'tessedit_char_whitelist=0123456789()' | tr -dc '0-9'; }
# How many pixels of the tint red a rectangle WxH+X+Y of the display holds: a follow button
# not yet pressed, and "全部关注", draw their titles and borders in it; pressed ones grey.
tint_in() {
  import -window root -crop "$1" -depth 8 txt:- 2>/dev/null |
    awk -F'[ ,:()]+' 'NR > 1 && $3 > 200 && $4 < 130 && $5 < 130 { n++ } END { print n + 0 }'
}
# A row's follow button, 60x28 at the right of the row whose top is $1.
follow_button() { echo "60x28+300+$(($1 + 15))"; }
follow_all_button="68x28+292+75"
# Clicks (x, y) until `cond` holds, checking it right before each click and waiting up to 8 s
# after it: the follow button turns an unanswered follow into an unfollow once the server's
# answer has come, so it is clicked again only when no follow came of the last click.
click_once_until() {
  local x=$1 y=$2 cond=$3 deadline=$((SECONDS + $4)) settle
  while ((SECONDS < deadline)); do
    eval "$cond" && return 0
    click "$x" "$y"
    settle=$((SECONDS + 8))
    while ((SECONDS < settle)); do
      eval "$cond" && return 0
      sleep 0.1
    done
  done
  fail "clicks at $x,$y never brought: $cond"
}

wait_for_window
until_true 'page_shown KWLWatchViewController' 60
# The program sends the address book once at its start; the server keeps the numbers matched
# within the day's budget.
until_true '(($(count "SELECT COUNT(*) FROM contact_numbers WHERE user_id = $me") == 2000))' 60
until_true 'settled 0 64' 20
# The search button at the right of the bar: the friends screen, its rows from the server.
click_until $((W - 13)) 42 'page_shown KWLSearchViewController'
until_true '[[ $(names) == "Alice Bruno Cyril" ]]' 30
until_true 'settled 64 300' 20
[[ $(header_count) == 3 ]] || fail "the header counts '$(header_count)' friends"
# Alice, followed before, shows "已关注" in grey; Bruno and Cyril "关注他" in the tint.
(($(tint_in "$(follow_button 114)") == 0)) || fail "Alice's row offers a follow"
(($(tint_in "$(follow_button 171)") > 20 && $(tint_in "$(follow_button 228)") > 20)) ||
  fail "Bruno's and Cyril's rows offer no follow"
(($(tint_in $follow_all_button) > 20)) || fail "no 全部关注 in the header"
import -window root "$prefix.listed.png" || fail "no screenshot of the friends"

# Bruno's "关注他": the server holds the follow and the button turns grey.
click_once_until 330 200 '(($(follows "$row_friend") == 1))' 40
until_true '(($(tint_in "$(follow_button 171)") == 0))' 20
(($(follows "$last_friend") == 0)) || fail "Cyril was followed by Bruno's button"
until_true 'settled 64 300' 20
import -window root "$prefix.row-followed.png" || fail "no screenshot after the row's follow"

# "全部关注": Cyril is followed too, the button goes away and Cyril's row turns grey.
click_until 326 89 '(($(follows "$last_friend") == 1))'
until_true '(($(tint_in $follow_all_button) == 0 && $(tint_in "$(follow_button 228)") == 0))' 20
until_true 'settled 64 300' 20
[[ $(names) == "Alice Bruno Cyril" ]] || fail "the list reads '$(names)' after 全部关注"
import -window root "$prefix.all-followed.png" || fail "no screenshot after 全部关注"
echo "drive: the friends screen listed $(names), Bruno followed from his row and the rest by 全部关注 in $SECONDS s"
