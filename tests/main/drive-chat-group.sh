#!/usr/bin/env bash
# A group chat in three kwl programs in real SDL windows side by side on one X display of
# 1125 x 667 (A at the left, B in the middle, C at the right, each 375 x 667 points at
# scale 1) against one kwl-server with its messaging server, driven by xdotool clicks and
# typing, judged on the server's database, the programs' messaging stores and the display:
#   the three sign in by phone in their windows (codes from the server's SMS outbox); then A
#   makes a group with B and C through the server's API, signed as A (the program has no
#   control that makes a group), and each program lists the group before anybody wrote in it;
#   A opens the group from her message list and writes in it; B's message icon shows the
#   badge, B opens the group (the message turns read); C opens the group too;
#   B opens the group's settings ("群设置") and turns its message switch ("消息提醒") off:
#   the server keeps no_disturb for B; back on B's Watch tab, A's next message reaches B's
#   store and raises no badge;
#   A opens the member list ("群成员") from the settings, swipes C's row and deletes C
#   ("删除"): the server drops C; C's open chat closes and the group leaves C's list and
#   store, so C has nothing left to write into;
#   A dissolves the group ("退出群组", then "退出并解散"): the server drops it and it leaves
#   A's and B's stores and lists.
# Screenshots of each step go to SHOT_DIR. Every wait polls a condition with a bound; the
# run stops itself and ends the programs and the server. It takes a few minutes with the
# sanitizer build (about 110 s on a loaded machine), too long for ctest: it is run by hand (README, chat) on a display of its
# own:
#   xvfb-run -a -s '-screen 0 1125x667x24' tests/main/drive-chat-group.sh \
#     KWL KWL_SERVER WORK_DIR SHOT_DIR
: "${KWL_SOURCE_DIR:=$(cd "$(dirname "$0")/../.." && pwd)}"
export KWL_SOURCE_DIR
source "$(dirname "$0")/drive-common.sh"
kwl=$1 server=$2 work=$3 shots=$4
failure_shot="$shots/group-failed.png"
mkdir -p "$work" "$shots"
spid= apid= bpid= cpid=
trap 'kill $apid $bpid $cpid 2>/dev/null; wait $apid $bpid $cpid 2>/dev/null; kill $spid 2>/dev/null; wait $spid 2>/dev/null' EXIT
step() { echo "drive: $(date +%T) $*"; }
shot() { import -window root "$shots/group-$1.png"; }
# A wrong outcome of the program that the later steps do not depend on: said, and the run
# goes on and fails at its end.
faults=0
fault() { echo "drive: FAULT: $*" >&2; faults=$((faults + 1)); }

# Development stand-ins on; the users sign in again from this one address within a minute.
echo '{"sms_code_interval_seconds": 0, "sms_codes_per_number_per_hour": 1000, "sms_codes_per_address_per_hour": 100000}' \
  >"$work/server.json"
"$server" --port 0 --test-port 0 --chat-port 0 --data "$work/server" --sms-outbox "$work/sms-outbox" \
  --payment-sandbox --config "$work/server.json" >"$work/server.out" 2>&1 &
spid=$!
pid=$spid
until_true "grep -q 'listening on http' '$work/server/server.log' 2>/dev/null" 60
origin=$(sed -n 's/.*listening on \(http:\/\/127\.0\.0\.1:[0-9]*\).*/\1/p' "$work/server/server.log" | head -1)
chat_port=$(sed -n 's/.*taking messaging clients on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server/server.log" | head -1)
[[ -n $origin && -n $chat_port ]] || fail "no origin or messaging port in the server's log"
python3 - "$KWL_SOURCE_DIR/resources/config/example.json" "$work/config.json" "$origin" "$chat_port" <<'PYTHON'
import json, sys
example, out, origin, port = sys.argv[1:]
with open(example, encoding="utf-8") as f:
    config = json.load(f)
config["servers"] = {"domestic": {"production": origin}}
config["messaging"]["xmpp"]["port"] = int(port)
with open(out, "w", encoding="utf-8") as f:
    json.dump(config, f, ensure_ascii=False)
PYTHON
export KWL_CONFIG=$work/config.json
db=$work/server/kwl-server.sqlite
query() { sqlite3 -cmd ".timeout 2000" "$1" "$2" 2>/dev/null; }
im() { query "$work/$1/Library/Messaging/im.sqlite" "$2"; }

# api OPERATION JSON [SESSION_KEY]: one operation, signed as the program signs (the
# development key the server and the example configuration share); prints the reply.
api() {
  python3 - "$origin" "$1" "$2" "${3:-}" <<'PYTHON'
import base64, hashlib, hmac, json, sys, time, urllib.request, urllib.error
origin, operation, body, session = sys.argv[1:]
payload = json.loads(body)
if session:
    payload["session_key"] = session
text = json.dumps(payload, ensure_ascii=False)
path = "/api/v4/" + operation
stamp = str(int(time.time()))
key = b"ios:00000000000000000000000000000001"
signature = base64.b64encode(hmac.new(key, (path + text + stamp).encode(), hashlib.sha256).digest()).decode()
request = urllib.request.Request(origin + path, data=text.encode(), method="POST", headers={
    "Content-Type": "application/json", "X-KWL-AUTH-TIMESTAMP": stamp, "X-KWL-AUTH-SIGNATURE": signature})
try:
    with urllib.request.urlopen(request, timeout=20) as reply:
        print(reply.read().decode())
except urllib.error.HTTPError as e:
    print(e.read().decode())
PYTHON
}
json_at() { python3 -c 'import json,sys; v=json.load(sys.stdin)
for k in sys.argv[1].split("."): v=v[k] if isinstance(v,dict) else None
print("" if v is None else v)' "$1"; }

# X0 is the left edge of the window being driven; clicks and pixels are relative to it.
X0=0 win=
at() { xdotool mousemove $((X0 + $1)) "$2" click 1; }
# at_until X Y COND [SECONDS]: click_until at a point of the window being driven.
at_until() { click_until $((X0 + $1)) "$2" "$3" "${4:-40}"; }
# still Y [HEIGHT]: waits until that band of the window being driven stands still.
still() { until_true "settled $1 ${2:-120}" 20; }
px_tint() { is_tint $((X0 + $1)) "$2"; }
use() { # use A|B|C: drive that window
  case $1 in
    A) X0=0 pid=$apid win=$awin ;;
    B) X0=$W pid=$bpid win=$bwin ;;
    C) X0=$((2 * W)) pid=$cpid win=$cwin ;;
  esac
  analytics=$work/$1/Library/Logs/analytics.log
}
typein() { xdotool windowfocus "$win"; xdotool type --delay 30 "$1"; }
window_of() {
  local w
  for w in $(xdotool search --onlyvisible --name '^kwl$' 2>/dev/null); do
    [[ $(xdotool getwindowpid "$w" 2>/dev/null) == "$1" ]] && { echo "$w"; return 0; }
  done
  return 1
}
start() {
  "$kwl" --data-root "$work/$1" --scale 1 >"$work/$1.kwl.out" 2>&1 &
  case $1 in A) apid=$! ;; B) bpid=$! ;; C) cpid=$! ;; esac
  pid=$!
}

# Phone sign-in of a new number as a new user with a name, to the Watch tab, the offer of
# recommended users skipped (the steps of drive-chat-two-windows.sh).
sign_in() { # sign_in LINE [NAME]: a name for a new user; none for one the server knows
  local line=$1 name=${2:-} band panel_y code
  until_true 'page_shown KWLLoginViewController' 90
  is_pure_white() { [[ $(pixel $((X0 + 5)) 5) == "255,255,255" ]]; }
  until_true is_pure_white 30
  band=$(awk "BEGIN { print $H * 0.25 - 20 }")
  panel_y=$(awk "BEGIN { printf \"%d\", $H - $band - 160 + 22 }")
  at_until $((W / 2)) "$panel_y" 'page_shown KWLPhoneNumberLoginViewController'
  is_pale_red() { local p; p=$(pixel $((X0 + 40)) $((64 + 128 + 54 + 20 + 10))); IFS=, read -r r g b <<<"$p"; ((r > 230 && g > 120 && g < 200 && b > 120 && b < 200)); }
  until_true is_pale_red 30
  typein "$line"
  until_true "px_tint $((W - 90 + 5)) $((64 + 74 + 12 + 5))" 30
  local sent
  sent=$(grep -c "^+86 $line " "$work/sms-outbox" 2>/dev/null)
  at_until $((W - 55)) $((64 + 74 + 27)) "(( \$(grep -c '^+86 $line ' '$work/sms-outbox') > ${sent:-0} ))"
  code=$(sed -n "s/^+86 $line \([0-9]*\)$/\1/p" "$work/sms-outbox" | tail -1)
  type_into $((70 + (W - 150) / 2)) $((64 + 128 + 27)) $((64 + 128 + 10)) 34 "$code"
  if [[ -n $name ]]; then
  at_until $((W / 2)) $((64 + 128 + 54 + 20 + 22)) 'page_shown KWLOptimizeUserViewController'
  avatar_grey() { local p; p=$(pixel $((X0 + 160)) 124); IFS=, read -r r g b <<<"$p"; ((r > 200 && r < 232 && g > 200 && g < 232)); }
  until_true avatar_grey 30
  type_into $((100 + (W - 120) / 2)) 225 210 30 "$name"
  until_true "px_tint 40 $((250 + 50 + 5))" 30
  at_until $((W / 2)) $((250 + 50 + 22)) "grep -q '\"page_end\",\"page\":\"KWLOptimizeUserViewController\"' '$analytics'"
  else
  at_until $((W / 2)) $((64 + 128 + 54 + 20 + 22)) 'page_shown KWLRecommendFocusViewController'
  fi
  until_true 'page_shown KWLRecommendFocusViewController' 30
  still 0 64
  at_until $((W - 30)) 42 'page_ended KWLRecommendFocusViewController'
}
user_id() { query "$db" "SELECT id FROM users WHERE username = '$1'"; }
# A phone sign-in through the API: prints the user's id and session key.
api_session() { # api_session LINE
  api sendVerificationCode "{\"calling_code\":\"86\",\"line_number\":\"$1\"}" >/dev/null
  local code
  code=$(sed -n "s/^+86 $1 \([0-9]*\)$/\1/p" "$work/sms-outbox" | tail -1)
  api login "{\"calling_code\":\"86\",\"line_number\":\"$1\",\"code\":\"$code\"}" |
    python3 -c 'import json,sys; d=json.load(sys.stdin)["data"]; print(d["me"]["id"], d["session_key"])' 
}

start A
start B
start C
deadline=$((SECONDS + 120))
until awin=$(window_of "$apid") && bwin=$(window_of "$bpid") && cwin=$(window_of "$cpid"); do
  ((SECONDS < deadline)) || fail "the three windows did not show within 120 s"
  kill -0 "$apid" 2>/dev/null && kill -0 "$bpid" 2>/dev/null && kill -0 "$cpid" 2>/dev/null ||
    fail "a program ended before its window showed"
  sleep 0.2
done
xdotool windowmove "$awin" 0 0
xdotool windowmove "$bwin" "$W" 0
xdotool windowmove "$cwin" $((2 * W)) 0

# The three users are made by a phone sign-in through the API (A's session makes the group
# later); then each signs in in its window.
step "making the users"
read -r a_id a_key <<<"$(api_session 13900000061)"
read -r b_id _ <<<"$(api_session 13900000062)"
read -r c_id _ <<<"$(api_session 13900000063)"
[[ -n $a_id && -n $b_id && -n $c_id && -n $a_key ]] || fail "the three users were not made"

step "signing in"
use A; sign_in 13900000061
use B; sign_in 13900000062
use C; sign_in 13900000063
shot 1-signed-in

# A makes the group while the three are signed in (the program has no control that makes a
# group): the server tells each member, and each program reads the group and keeps it before
# anybody has written in it.
step "A makes the group"
reply=$(api createConversation "{\"user_ids\":[$b_id,$c_id],\"name\":\"Team\"}" "$a_key")
gid=$(json_at data.conversation.id <<<"$reply")
[[ -n $gid ]] || fail "the group was not made: $reply"
[[ $(query "$db" "SELECT type || ':' || COUNT(m.user_id) FROM conversations c JOIN conversation_members m ON m.conversation_id = c.id WHERE c.id = $gid") == group:3 ]] ||
  fail "the server has no group of three"
group="g$gid"
for who in A B C; do
  until_true "[[ -n \$(im $who \"SELECT 1 FROM conversations WHERE conversation_id = '$group'\") ]]" 30
done

send() { if chat_open; then at 335 645; else at 333 $((H - 216 - 44 + 22)); fi; }
# send_until COND: the send button, again while COND does not hold (a send with the field
# emptied by a send that was taken sends nothing).
send_until() {
  local deadline=$((SECONDS + 40)) settle
  while ((SECONDS < deadline)); do
    send
    settle=$((SECONDS + 3))
    while ((SECONDS < settle)); do eval "$1" && return 0; sleep 0.1; done
  done
  fail "the send button never brought: $1"
}
# The input bar raised over the keyboard: its send button is where send() taps while typing.
typing_open() { local p; p=$(pixel $((X0 + 335)) $((H - 216 - 44 + 22))); IFS=, read -r r g b <<<"$p"; ((r > 230 && g < 200 && b < 210)); }
# write TEXT COND: the input field is tapped until the keyboard is up, TEXT typed and sent
# until COND holds.
write() {
  still 64 200
  at_until 150 642 typing_open
  typein "$1"
  send_until "$2"
}
badge() { px_tint 22 33; }
# open_list: from the Watch tab, the message list (the icon at the navigation bar's left).
# The list logs no page; its first row is white where the Watch tab's feed is grey.
in_list() { [[ $(pixel $((X0 + 200)) 110) == "255,255,255" ]]; }
# The list slides in and then fills from the store and the server: its rows are judged once
# they stand still.
open_list() { still 0 64; at_until 13 42 in_list; still 64 200; }
# A group's chat logs no page either: its input bar's send button ("发送") shows it
# (red, pale while the field is empty) at the bottom right.
chat_open() { local p; p=$(pixel $((X0 + 335)) 645); IFS=, read -r r g b <<<"$p"; ((r > 230 && g < 200 && b < 210)); }
# The settings' first rows are white with a grey gap above the message switch's row; the
# member list's rows of 70 points are white without a gap.
white_at() { [[ $(pixel $((X0 + $1)) "$2") == "255,255,255" ]]; }
settings_open() { white_at 200 106 && white_at 200 150 && ! white_at 200 182; }
members_open() { white_at 200 100 && white_at 200 182; }
# find_group_row: the list's rows are 66 points high from the top bar; the group's row is
# the first whose avatar is not the customer-service account's red one.
group_row_y=
find_group_row() {
  local y
  for y in 97 163; do
    if white_at 200 $((y + 25)) && ! px_tint 13 "$y"; then group_row_y=$y; return 0; fi
  done
  return 1
}

step "A writes in the group"
use A
# The list reads the user's groups from the server as it opens.
open_list
until_true 'settled 64 200 && find_group_row' 20
shot 2-a-list
at_until 180 "$group_row_y" chat_open
sent_hello="[[ -n \$(im A \"SELECT 1 FROM messages WHERE conversation_id = '$group' AND body LIKE '%Hello group%'\") || -n \$(im B \"SELECT 1 FROM messages WHERE conversation_id = '$group' AND body LIKE '%Hello group%'\") ]]"
write "Hello group" "$sent_hello"
until_true "[[ -n \$(im B \"SELECT 1 FROM messages WHERE conversation_id = '$group' AND body LIKE '%Hello group%'\") ]]" 30
shot 3-a-wrote

step "B sees it"
use B
until_true badge 20
shot 4-b-badge
open_list
until_true 'settled 64 200 && find_group_row' 20
at_until 180 "$group_row_y" chat_open
until_true "[[ -z \$(im B \"SELECT 1 FROM messages WHERE conversation_id = '$group' AND is_read = 0\") ]]" 20
shot 5-b-group

step "C opens the group"
use C
until_true badge 20
open_list
until_true 'settled 64 200 && find_group_row' 20
at_until 180 "$group_row_y" chat_open

step "B mutes the group"
use B
still 0 200
at_until $((W - 25)) 42 settings_open
still 64 300
shot 6-b-settings
# The message switch flips as it is tapped; the server keeps the setting a moment later.
switch_before=$(band_sum 190 48)
at_until $((W - 35)) 214 '[[ $(band_sum 190 48) != "$switch_before" ]]'
until_true "[[ \$(query '$db' \"SELECT no_disturb FROM conversation_member_settings WHERE conversation_id = $gid AND user_id = $b_id\") == 1 ]]" 20
shot 7-b-muted
# Back to the chat, the list and the Watch tab, where the badge would show.
# Each back button once the screen under it stands still.
still 0 300
at_until 20 42 '! settings_open'
still 0 300
at_until 20 42 '! chat_open'
still 0 300
at_until 20 42 '! in_list'
still 0 64
badge && fail "B's badge shows before A's next message"

use A
write "Muted for Bert" "[[ -n \$(im B \"SELECT 1 FROM messages WHERE conversation_id = '$group' AND body LIKE '%Muted for Bert%'\") ]]"
use B
# The badge is set as the message is taken: once B's bar has stood still with the message in
# B's store, it would show.
still 0 64
badge && fault "B's badge shows for a muted group (the message is unread in B's store: $(im B "SELECT is_read FROM messages WHERE body LIKE '%Muted for Bert%'"))"
shot 8-b-no-badge

step "A removes C"
use A
still 0 200
at_until $((W - 25)) 42 settings_open
still 64 400
shot 9-a-settings
at_until 180 278 members_open
still 64 300
shot 10-a-members
# C's row swiped left until its red "删除" shows, then tapped until the row has gone.
c_row_y=$((64 + 2 * 70 + 35))
swipe_c() {
  xdotool mousemove $((X0 + 300)) "$c_row_y" mousedown 1 mousemove $((X0 + 250)) "$c_row_y" mousemove $((X0 + 150)) "$c_row_y" mouseup 1
}
deadline=$((SECONDS + 30))
until px_tint $((W - 40)) "$c_row_y"; do
  ((SECONDS < deadline)) || fail "swipes never showed the delete button of C's row"
  swipe_c
  until_true "settled $((c_row_y - 35)) 70" 10
done
shot 11-a-swiped
at_until $((W - 40)) "$c_row_y" "! px_tint $((W - 40)) $c_row_y"
until_true "[[ -z \$(query '$db' \"SELECT 1 FROM conversation_members WHERE conversation_id = $gid AND user_id = $c_id\") ]]" 20
shot 12-a-removed

# C's program is told: the group's chat closes and the group leaves C's list and store, so
# C has no way left to write in it.
use C
until_true "[[ -z \$(im C \"SELECT 1 FROM conversations WHERE conversation_id = '$group'\") ]]" 20
until_true '! chat_open && in_list && ! find_group_row' 20
shot 13-c-removed
[[ -z $(im A "SELECT 1 FROM messages WHERE from_user = '$c_id'") && -z $(im B "SELECT 1 FROM messages WHERE from_user = '$c_id'") ]] ||
  fail "a message of the removed member reached the group"

step "A dissolves the group"
use A
still 0 300
at_until 20 42 settings_open
still 64 400
# "退出群组" raises a sheet from the bottom; its "退出并解散" is tapped once the sheet stands
# still, until the sheet has gone.
sheet_band=$(band_sum $((H - 200)) 200)
at_until 180 386 '[[ $(band_sum $((H - 200)) 200) != "$sheet_band" ]]'
still $((H - 200)) 200
shot 14-a-sheet
sheet_band=$(band_sum $((H - 200)) 200)
at_until $((W / 2)) $((H - 28 - 57)) '[[ $(band_sum $((H - 200)) 200) != "$sheet_band" ]]'
until_true "[[ -z \$(query '$db' \"SELECT 1 FROM conversation_members WHERE conversation_id = $gid\") ]]" 20
for who in A B; do
  until_true "[[ -z \$(im $who \"SELECT 1 FROM conversations WHERE conversation_id = '$group'\") ]]" 20
done
still 0 400
shot 15-dissolved
# B's list, where the group was.
use B
open_list
shot 16-b-list-after
step "done: group $gid of Anna ($a_id), Bert ($b_id), Cora ($c_id)"
((faults == 0)) || exit 1
