#!/usr/bin/env bash
# Ends the kwl program while it is live, one way per run, on an X display of its own: the
# centre button, a title, "开始直播", the broadcast live on kwl-server and its video on the
# relay; then the window's close (a window manager's WM_DELETE_WINDOW), SIGTERM, or the X
# server killed under it. The program must exit by itself with the status its README gives
# (0, or 1 for a lost display), print no sanitizer report, and have ended the broadcast on
# the server within 10 s. The run stops itself.
#   drive-quit-live.sh KWL DATA_ROOT DATABASE HOST_ID RELAY_ORIGIN SHOT_DIR CLOSE_TOOL WAY
# WAY is close, term or display.
source "$(dirname "$0")/drive-common.sh"
kwl=$1 root=$2 db=$3 host=$4 relay=$5 shots=$6 close_tool=$7 way=$8
failure_shot="$shots/failed-$way.png"

# The display: an X server of this run's own, so that killing it touches nothing else.
cleanup() {
  [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null
  end_display
}
trap cleanup EXIT
start_display ${W}x${H}

query() { sqlite3 -cmd ".timeout 2000" "$db" "$1" 2>/dev/null; }
broadcast() { query "SELECT id FROM broadcasts WHERE user_id = $host ORDER BY id DESC LIMIT 1"; }
status() { query "SELECT status FROM broadcasts WHERE user_id = $host ORDER BY id DESC LIMIT 1"; }

start_kwl "$kwl" "$root"
trap cleanup EXIT
wait_for_window
until_true 'page_shown KWLWatchViewController' 60
until_true 'is_tint $((W / 2)) $((H - 37))' 60
skip_recommended_users

click_until $((W / 2)) $((H - 25)) 'page_shown KWLBroadcastViewController' 60
until_true '[[ -n $(broadcast) ]]' 30
# The first opening asks whether precious-gift screenshots may go to the photo library: a
# white card, told from the test picture's light stripes by its four corners; "好的" answers.
card_shown() { is_white 70 270 && is_white 305 270 && is_white 70 405 && is_white 305 405; }
# Answered until it has stayed away for 2 s: a click while the card still fades in is lost,
# and on a loaded machine the card may come back up after a first answer was taken.
until_true card_shown 30
deadline=$((SECONDS + 30))
away_since=
while :; do
  ((SECONDS < deadline)) || fail "the photo library question stayed up"
  if card_shown; then
    away_since=
    click 187 396
    sleep 0.5
    continue
  fi
  [[ -n $away_since ]] || away_since=$SECONDS
  ((SECONDS - away_since >= 2)) && break
  sleep 0.2
done
# The title: the field is clicked until it has the focus (the start button then turns red),
# then typed into; typing before the field took the click would be lost.
click_until 190 213 'is_tint 60 378' 30
xdotool type --delay 40 "quit-$way"
click_until 187 520 'is_tint 60 589'
click_until $((W / 2)) 589 '! is_tint 60 589 || [[ $(status) == live ]]' 30
until_true '[[ $(status) == live ]]' 30
id=$(broadcast)
until_true 'timeout 10 ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 "$relay/live/$id.flv" 2>/dev/null | grep -q h264' 30
import -window root "$shots/live-$way.png" 2>/dev/null
echo "drive: broadcast $id is live; ending the program by $way"

expected=0
case $way in
  close) "$close_tool" "$(xdotool search --onlyvisible --name '^kwl$' | head -1)" || fail "the close message was not sent" ;;
  term) kill -TERM "$pid" ;;
  display)
    kill "$xvfb"
    expected=1
    ;;
  *) fail "no way to end called $way" ;;
esac
# The program ends by itself, within the termination bound and some.
deadline=$((SECONDS + 40))
while kill -0 "$pid" 2>/dev/null; do
  ((SECONDS < deadline)) || fail "kwl was still running 40 s after the $way"
  sleep 0.1
done
wait "$pid"
code=$?
pid=
out="$root.kwl.out"
if grep -E -m3 "Sanitizer|runtime error:|malloc\(\)|double free|corrupted|Segmentation" "$out" >&2; then
  fail "kwl reported a fault when ended by $way (status $code)"
fi
((code == expected)) || { tail -20 "$out" >&2; fail "kwl ended by $way with status $code, not $expected"; }
deadline=$((SECONDS + 10))
until [[ $(status) == stopped ]]; do
  ((SECONDS < deadline)) || fail "broadcast $id is '$(status)' on the server 10 s after the $way"
  sleep 0.1
done
echo "drive: ended by $way with status $code; broadcast $id stopped on the server"
