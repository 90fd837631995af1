#!/usr/bin/env bash
# The room's timed mute in the real window, inside an X display of exactly one window size
# (375 x 667 points at scale 1), against a live broadcast on kwl-server that a viewer has
# commented on. Two roles, one per run:
#   host:   the broadcaster opens their own room (app link), clicks the viewer's comment line,
#           opens the card's sheet, takes "禁言24小时" and confirms it; the server then holds
#           the viewer's mute.
#   viewer: the viewer opens the room, clicks the broadcaster's name at the top, opens the
#           card's sheet: it offers no mute (two items, not three), and is cancelled; then the
#           viewer's comment typed in the input bar is refused by the server and stored nowhere.
# Each step waits for what the server's database, the analytics log or the display shows,
# polling with a bound; the run stops itself.
#   drive-room-mute.sh KWL DATA_ROOT DATABASE BROADCAST_ID ROLE HOST_ID VIEWER_ID SHOT_PREFIX
source "$(dirname "$0")/drive-common.sh"
kwl=$1 root=$2 db=$3 broadcast=$4 role=$5 host=$6 viewer=$7 prefix=$8
failure_shot="$prefix.$role.failed.png"
bar_y=$((H - 28))

start_kwl "$kwl" "$root" --open-url "kwl://broadcasts/$broadcast"

count() { sqlite3 -cmd ".timeout 2000" "$db" "$1" 2>/dev/null || echo 0; }
muted() { count "SELECT COUNT(*) FROM room_mutes WHERE broadcaster_id = $host AND user_id = $viewer AND until_ms > 0"; }
comments() { count "SELECT COUNT(*) FROM activities WHERE broadcast_id = $broadcast AND user_id = $viewer AND kind = 'comment' AND body = '$1'"; }
middle_sum() { import -window root -crop "200x120+87+200" -depth 8 rgb:- 2>/dev/null | md5sum; }
moving() { local a b; a=$(middle_sum); sleep 0.3; b=$(middle_sum); [[ $a != "$b" ]]; }
# The profile card: the screen dimmed around it, and its white at its left margin (from y 181,
# its sheet button at 69,206).
card_up() {
  [[ $(pixel 10 600) =~ ^([0-9]+),([0-9]+),([0-9]+)$ ]] && ((BASH_REMATCH[1] < 110)) &&
    [[ $(pixel 60 300) == "255,255,255" ]]
}
# The card's sheet rises from the bottom, 44 points a row above a gap of 24 and 10 below:
# with three rows ("禁言24小时", "加入黑名单", "取消") its white reaches y 501, with two 545.
sheet_up() { is_white 30 591; }
three_rows() { is_white 30 520; }

wait_for_window
until_true 'page_shown KWLPlayerViewController' 60
until_true moving 60
import -window root "$prefix.$role.room.png"

if [[ $role == host ]]; then
  # The viewer's comment line, over the lower part of the picture: its sender's name opens
  # the viewer's card.
  click_until 75 424 card_up
  until_true 'settled 181' 30
  import -window root "$prefix.host.card.png"
  click_until 69 206 sheet_up 20
  until_true 'settled 501 166' 10
  import -window root "$prefix.host.sheet.png"
  three_rows || fail "the broadcaster's sheet for a viewer has no third row (no \"禁言24小时\")"
  click_until 187 547 '! sheet_up' 20
  # The confirmation: "取消" above "确定", each 44 points, in the middle of the display.
  until_true 'is_white 187 300 && is_white 60 400' 10
  import -window root "$prefix.host.confirm.png"
  click_until 187 396 '(($(muted) == 1))' 20
  until_true '! is_white 187 300' 10
  until_true 'settled 480 187' 10
  import -window root "$prefix.host.muted.png"
  echo "drive: the broadcaster muted viewer $viewer from the card in broadcast $broadcast"
else
  # The broadcaster's name in the strip at the top left opens the broadcaster's card.
  click_until 70 42 card_up
  until_true 'settled 181' 30
  import -window root "$prefix.viewer.card.png"
  click_until 69 206 sheet_up 20
  until_true 'settled 501 166' 10
  import -window root "$prefix.viewer.sheet.png"
  three_rows && fail "the viewer is offered a third row (\"禁言24小时\") on the broadcaster's card"
  # "取消", the last row.
  click_until 187 635 '! sheet_up' 20
  click_until 305 206 '! card_up' 15
  until_true 'settled 500 120' 15
  # The comment field takes the typing and the return key; the server refuses it.
  # The refusal's message slides down in a bar over the top of the room (the strip with the
  # broadcaster's name, which stands still until then).
  until_true 'settled 20 32' 15
  top=$(band_sum 20 32)
  type_into 110 $bar_y $((H - 56)) 56 "muted-viewer-speaks"
  xdotool key Return
  until_true '[[ $(band_sum 20 32) != "$top" ]]' 30
  # The bar has slid in when it stands still.
  until_true 'settled 0 52' 10
  import -window root "$prefix.viewer.refused.png"
  (($(comments muted-viewer-speaks) == 0)) || fail "the muted viewer's comment was stored"
  echo "drive: the viewer was not offered the mute on the broadcaster's card, and the comment was refused"
fi
