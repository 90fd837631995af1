#!/usr/bin/env bash
# Two kwl programs in real SDL windows side by side on one X display of 750 x 667 (A at the
# left, B at the right, each 375 x 667 points at scale 1) against one kwl-server with its
# messaging server, driven by xdotool clicks and typing and checked by screenshots:
#   both sign in by phone (codes from the server's SMS outbox); B follows A on the offer of
#   recommended users; A, a room administrator (the profile card offers room administrators
#   the message button), searches B, opens B's card and messages B; B's message icon shows
#   the unread badge, B opens the list, sees A's row with its unread count, opens the chat
#   and answers (the send button above the keyboard); A's open chat shows the answer; back in
#   B's list A's row stays (B's answer carries that B follows her) under the customer-service
#   row that the sign-in made.
# The messages are also checked in each program's own messaging store. Every wait polls a
# condition with a bound; the run stops itself and ends the programs and the server.
# It takes about 100 s with the sanitizer build, too long for ctest: it is run by hand
# (README, chat) on a display of its own:
#   xvfb-run -a -s '-screen 0 750x667x24' tests/main/drive-chat-two-windows.sh \
#     KWL KWL_SERVER WORK_DIR SHOT_DIR
: "${KWL_SOURCE_DIR:=$(cd "$(dirname "$0")/../.." && pwd)}"
export KWL_SOURCE_DIR
source "$(dirname "$0")/drive-common.sh"
kwl=$1 server=$2 work=$3 shots=$4
failure_shot="$shots/chat-failed.png"
mkdir -p "$work" "$shots"
spid= apid= bpid=
trap 'kill $apid $bpid 2>/dev/null; wait $apid $bpid 2>/dev/null; kill $spid 2>/dev/null; wait $spid 2>/dev/null' EXIT

# The server on free ports; its start-up lines name the API origin and the messaging port.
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

# X0 is the left edge of the window being driven; clicks and pixels are relative to it.
X0=0 win=
at() { xdotool mousemove $((X0 + $1)) "$2" click 1; }
px_tint() { is_tint $((X0 + $1)) "$2"; }
use() { # use A|B: drive that window
  if [[ $1 == A ]]; then X0=0 pid=$apid win=$awin analytics=$work/A/Library/Logs/analytics.log
  else X0=$W pid=$bpid win=$bwin analytics=$work/B/Library/Logs/analytics.log; fi
}
# The keyboard goes to the focused window (the display has no window manager).
typein() { xdotool windowfocus "$win"; xdotool type --delay 30 "$1"; }
window_of() { # window_of PID: the visible kwl window of that program
  local w
  for w in $(xdotool search --onlyvisible --name '^kwl$' 2>/dev/null); do
    [[ $(xdotool getwindowpid "$w" 2>/dev/null) == "$1" ]] && { echo "$w"; return 0; }
  done
  return 1
}
start() { # start A|B
  "$kwl" --data-root "$work/$1" --scale 1 >"$work/$1.kwl.out" 2>&1 &
  if [[ $1 == A ]]; then apid=$!; pid=$apid; else bpid=$!; pid=$bpid; fi
}

# Phone sign-in of a new number as a new user with a name, to the Watch tab (the steps of
# drive-phone-sign-in.sh, relative to the window's edge).
sign_in() { # sign_in LINE NAME
  local line=$1 name=$2 band panel_y code
  until_true 'page_shown KWLLoginViewController' 90
  is_pure_white() { [[ $(pixel $((X0 + 5)) 5) == "255,255,255" ]]; }
  until_true is_pure_white 30
  band=$(awk "BEGIN { print $H * 0.25 - 20 }")
  panel_y=$(awk "BEGIN { printf \"%d\", $H - $band - 160 + 22 }")
  at $((W / 2)) "$panel_y"
  until_true 'page_shown KWLPhoneNumberLoginViewController' 30
  is_pale_red() { local p; p=$(pixel $((X0 + 40)) $((64 + 128 + 54 + 20 + 10))); IFS=, read -r r g b <<<"$p"; ((r > 230 && g > 120 && g < 200 && b > 120 && b < 200)); }
  until_true is_pale_red 30
  typein "$line"
  until_true "px_tint $((W - 90 + 5)) $((64 + 74 + 12 + 5))" 30
  at $((W - 55)) $((64 + 74 + 27))
  until_true "grep -q '^+86 $line ' '$work/sms-outbox'" 30
  code=$(sed -n "s/^+86 $line \([0-9]*\)$/\1/p" "$work/sms-outbox" | tail -1)
  at $((70 + (W - 150) / 2)) $((64 + 128 + 27))
  typein "$code"
  at $((W / 2)) $((64 + 128 + 54 + 20 + 22))
  until_true 'page_shown KWLOptimizeUserViewController' 30
  avatar_grey() { local p; p=$(pixel $((X0 + 160)) 124); IFS=, read -r r g b <<<"$p"; ((r > 200 && r < 232 && g > 200 && g < 232)); }
  until_true avatar_grey 30
  at $((100 + (W - 120) / 2)) 225
  typein "$name"
  until_true "px_tint 40 $((250 + 50 + 5))" 30
  at $((W / 2)) $((250 + 50 + 22))
  until_true "grep -q '\"page_end\",\"page\":\"KWLOptimizeUserViewController\"' '$analytics'" 30
}

# Both programs start at once; each window is put in its half of the display.
start A
start B
deadline=$((SECONDS + 90))
until awin=$(window_of "$apid") && bwin=$(window_of "$bpid"); do
  ((SECONDS < deadline)) || fail "the two windows did not show within 90 s"
  kill -0 "$apid" 2>/dev/null && kill -0 "$bpid" 2>/dev/null || fail "a program ended before its window showed"
  sleep 0.2
done
xdotool windowmove "$awin" 0 0
xdotool windowmove "$bwin" "$W" 0

use A
sign_in 13900000051 Anna
a_id=$(query "$db" "SELECT id FROM users WHERE username = 'Anna'")
[[ -n $a_id ]] || fail "no user Anna on the server"
"$server" --data "$work/server" --set-room-admin "$a_id=on" >/dev/null || fail "Anna was not made a room administrator"
# A follows nobody yet: the offer of recommended users is skipped.
until_true 'page_shown KWLRecommendFocusViewController' 30
until_true "page_ended KWLRecommendFocusViewController || { at $((W - 30)) 42; sleep 0.5; false; }" 30

use B
sign_in 13900000052 Bert
b_id=$(query "$db" "SELECT id FROM users WHERE username = 'Bert'")
# B is offered A, follows her ("+关注" turns into "已关注") and is done ("完成").
until_true 'page_shown KWLRecommendFocusViewController' 30
until_true "px_tint $((W - 70)) 85" 20
at $((W - 50)) 99
until_true "[[ \$(query '$db' \"SELECT COUNT(*) FROM follows WHERE followee_id = $a_id\") == 1 ]]" 20
until_true "page_ended KWLRecommendFocusViewController || { at $((W - 30)) 42; sleep 0.5; false; }" 30
import -window root "$shots/chat-signed-in.png"

# The input bar rises with the keyboard (216 points high): its send button is then at the
# bar's top line, just above the keyboard.
send_y=$((H - 216 - 44 + 22))

# A searches "Bert", opens the card from the result and messages him.
use A
at 362 42
sleep 1
at 150 42
typein "Bert"
xdotool key --window "$win" Return
avatar_in_row() { local p; p=$(pixel $((X0 + 20)) 94); IFS=, read -r r g b <<<"$p"; ((r > 200 && r < 236 && g > 200 && g < 236)); }
until_true avatar_in_row 20
at 31 94
# The card's message button (left of its bottom bar) once the card has read the user.
until_true "px_tint 69 450" 20
at 78 459
until_true 'page_shown KWLChatMessageViewController' 20
sleep 1
at 150 642
typein "Hello Bert"
at 333 "$send_y"
until_true "[[ -n \$(query '$work/B/Library/Messaging/im.sqlite' \"SELECT 1 FROM messages WHERE body LIKE '%Hello Bert%' AND is_read = 0\") ]]" 30

# B: the badge on the message icon, the row with its unread count, the chat, the answer.
use B
badge() { px_tint 22 33; }
until_true badge 20
import -window root "$shots/chat-badge.png"
at 13 42
until_true "px_tint 343 87" 20
import -window root "$shots/chat-list.png"
at 180 97
until_true 'page_shown KWLChatMessageViewController' 20
until_true "[[ -z \$(query '$work/B/Library/Messaging/im.sqlite' \"SELECT 1 FROM messages WHERE body LIKE '%Hello Bert%' AND is_read = 0\") ]]" 20
sleep 1
at 150 642
typein "Hi Anna"
at 333 "$send_y"
until_true "[[ -n \$(query '$work/A/Library/Messaging/im.sqlite' \"SELECT 1 FROM messages WHERE body LIKE '%Hi Anna%'\") ]]" 30
# A's open chat shows the answer: a white bubble on the left under A's own.
use A
answer_shown() { [[ $(pixel $((X0 + 60)) 190) == "255,255,255" && $(pixel $((X0 + 135)) 220) == "255,255,255" ]]; }
until_true answer_shown 20
import -window root "$shots/chat-answered.png"

# B's answer carries B's real relation to Anna (B follows her), so back in B's list her row
# stays.
use B
[[ $(query "$work/B/Library/Messaging/im.sqlite" "SELECT ext FROM messages WHERE body LIKE '%Hi Anna%'") == *'"is_following":1'* ]] ||
  fail "B's answer does not carry that B follows Anna"
at 20 42
until_true 'page_ended KWLChatMessageViewController' 20
row_shown() { local p; p=$(pixel $((X0 + 200)) 90); [[ $p != "$(pixel $((X0 + 200)) 300)" ]]; }
until_true row_shown 20
import -window root "$shots/chat-list-after-answer.png"
# The customer-service conversation is there since the sign-in, without a message (its row
# under Anna's).
[[ -n $(query "$work/B/Library/Messaging/im.sqlite" "SELECT 1 FROM conversations WHERE conversation_id = 'kwl-service'") ]] ||
  fail "no customer-service conversation after the sign-in"
echo "drive: Anna ($a_id) and Bert ($b_id) chatted"
