#!/usr/bin/env bash
# Drives the kwl program's real SDL window as a broadcaster going live on kwl-server, inside
# an X display of exactly one window size (375 x 667 points at scale 1): the centre button of
# the tab bar, a title typed into the options panel, "开始直播" clicked, the live overlay on
# the display, a double tap on the picture that switches the camera, and
# the close button with the finish screen. ffprobe reads the broadcast from the relay while
# it is live. Each step waits for what the server's database, the relay or the display
# shows, polling with a bound; the run stops itself.
#   drive-broadcaster.sh KWL DATA_ROOT DATABASE HOST_ID TITLE RELAY_ORIGIN SHOT_DIR
source "$(dirname "$0")/drive-common.sh"
kwl=$1 root=$2 db=$3 host=$4 title=$5 relay=$6 shots=$7
failure_shot="$shots/failed.png"
start_kwl "$kwl" "$root"

query() { sqlite3 -cmd ".timeout 2000" "$db" "$1" 2>/dev/null; }
broadcast() { query "SELECT id FROM broadcasts WHERE user_id = $host ORDER BY id DESC LIMIT 1"; }
status() { query "SELECT status FROM broadcasts WHERE user_id = $host ORDER BY id DESC LIMIT 1"; }
titled() { query "SELECT COUNT(*) FROM broadcasts WHERE user_id = $host AND title = '$title'"; }
# Which band of the picture is the greener, the upper or the lower (clear of the overlay's
# controls): the scene runs from red and violet at its top to green and cyan at its bottom,
# with either camera; a picture shown upside down has them the other way round.
green_of() { import -window root -crop "$1" -depth 8 -format '%[fx:int(255*mean.g)]' info: 2>/dev/null || echo 0; }
lower_greener() { (($(green_of 300x60+37+470) > $(green_of 300x60+37+170) + 40)); }
# Whether the scene is mirrored: its left edge is orange and its right edge violet, so the
# bluer side tells. Both edges are read from one grab of the display (two grabs could
# straddle the switch), and a grab that fails is no verdict ("unknown"), never a reading
# of "not mirrored".
digits_mirrored() {
  local left right
  read -r left right < <(import -window root png:- 2>/dev/null | convert - -depth 8 -format '%[fx:int(255*mean.b)] ' \
    \( -clone 0 -crop 30x300+5+200 +repage \) \( -clone 0 -crop 30x300+340+200 +repage \) -delete 0 info: 2>/dev/null)
  if [[ ! ${left:-} =~ ^[0-9]+$ || ! ${right:-} =~ ^[0-9]+$ ]]; then echo unknown
  elif ((left > right)); then echo yes
  else echo no
  fi
}

wait_for_window
# The root tab bar's Watch tab has appeared and the tab bar's red centre button is on the
# display: the window takes clicks.
until_true 'page_shown KWLWatchViewController' 60
until_true 'is_tint $((W / 2)) $((H - 37))' 60
skip_recommended_users

# The centre button of the tab bar opens the live screen, which creates the broadcast.
click_until $((W / 2)) $((H - 25)) 'page_shown KWLBroadcastViewController' 60
until_true '[[ -n $(broadcast) ]]' 30
until_true lower_greener 30
# The first opening asks whether precious-gift screenshots may go to the photo library: the
# question's white card over the picture, answered with "好的".
until_true 'is_white 100 330' 30
click_until 187 396 '! is_white 100 330'
import -window root "$shots/broadcaster_options.png"

# The title field, clicked until it has the focus: the panel rises above the keyboard, and
# its start button, red, with it; then the text.
click_until 190 213 'is_tint 60 378' 30
xdotool type --delay 40 "$title"
# A tap on the panel's background ends editing: the keyboard goes and the start button comes
# back down.
click_until 187 520 'is_tint 60 589'
# "开始直播": the panel goes at once, and the broadcast goes live on the server.
click_until $((W / 2)) 589 '! is_tint 60 589 || [[ $(status) == live ]]' 30
until_true '[[ $(status) == live ]]' 30
[[ $(titled) == 1 ]] || fail "the broadcast went live titled '$(query "SELECT title FROM broadcasts WHERE user_id = $host")'"
id=$(broadcast)
echo "drive: broadcast $id is live"
# The relay carries the broadcast: ffprobe finds its video.
until_true 'timeout 10 ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 "$relay/live/$id.flv" 2>/dev/null | grep -q h264' 30
# The vote tip's white card over the lower picture.
until_true 'is_white 100 480' 30
import -window root "$shots/broadcaster_live.png"

# The first tap closes the vote tip; then a double tap on the picture switches from the
# front camera, whose picture is mirrored, to the back camera, whose picture is not; both
# stand upright.
click_until $((W / 2)) 330 '! is_white 100 480 && ! is_white 300 480' 20
lower_greener || fail "the front camera's picture is upside down"
[[ $(digits_mirrored) == yes ]] || fail "the front camera's picture is not mirrored"
double_tap() { xdotool mousemove $((W / 2)) 330 click --repeat 2 --delay 100 1; }
# The back camera's picture, read twice half a second apart: a single read in the switch's
# passing frames is no verdict.
back_camera() { [[ $(digits_mirrored) == no ]] && sleep 0.5 && [[ $(digits_mirrored) == no ]]; }
front_camera() { [[ $(digits_mirrored) == yes ]] && sleep 0.5 && [[ $(digits_mirrored) == yes ]]; }
# One double tap, once the tip has gone: the switch may take a while on a loaded machine,
# and a second double tap would switch back.
double_tap
until_true back_camera 30
# The back camera stays: no second switch follows on its own. Watched for 2 s, read by the
# same rule (a read may find the display busy, "unknown", or a passing frame), then the back
# camera's picture once more.
watched_until=$((SECONDS + 2))
while ((SECONDS < watched_until)); do
  if front_camera; then fail "the camera switched back to the front after one double tap"; fi
  sleep 0.2
done
until_true back_camera 10
lower_greener || fail "the back camera's picture is upside down"
import -window root "$shots/broadcaster_back_camera.png"

# The close button ends the broadcast; the finish screen follows.
click_until 347 42 '[[ $(status) == stopped ]] || page_shown KWLBroadcastFinishedController'
until_true '[[ $(status) == stopped ]]' 30
until_true 'page_shown KWLBroadcastFinishedController' 30
until_true 'settled 0 667' 15
import -window root "$shots/broadcaster_finished.png"
echo "drive: went live in broadcast $id, switched the camera and ended on the finish screen"
