#!/usr/bin/env bash
# Drives the kwl program's real SDL window, signed in as an agent with two broadcasters in the
# team, to the team screen and its controls: the profile tab's "设置", "我旗下的直播台" (the
# team, from the server), a member's row (the member's profile card), the card's close
# button, and "添加直播台 »" (the user search, to find a broadcaster to invite). Screenshots
# of the settings, the team, the card and the search.
#   drive-agent-team.sh KWL DATA_ROOT SCREENSHOT_PREFIX
source "$(dirname "$0")/drive-common.sh"
kwl=$1 root=$2 prefix=$3
start_kwl "$kwl" "$root"
failure_shot="$prefix.failure.png"
wait_for_window
open_settings
import -window root "$prefix.settings.png"
# The team row under the switches shows the server's count.
click_until 187 430 'page_shown KWLAgentViewController'
until_true 'settled 64' 30
until_true 'settled 200' 30
import -window root "$prefix.team.png"
# The first member's row: the member's profile card over the dimmed screen.
card_up() {
  [[ $(pixel 10 600) =~ ^([0-9]+),([0-9]+),([0-9]+)$ ]] && ((BASH_REMATCH[1] < 110)) &&
    [[ $(pixel 60 300) == "255,255,255" ]]
}
click_until 187 193 card_up
until_true 'settled 181' 30
import -window root "$prefix.card.png"
# Its close button; then "添加直播台 »" under the list: the user search.
click_until 305 206 '! card_up'
until_true 'settled 181' 30
click_until 325 317 'page_shown KWLSearchViewController'
until_true 'settled 64' 30
import -window root "$prefix.search.png"
echo "drive: the agent's team, a member's card and the user search"
