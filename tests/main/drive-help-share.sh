#!/usr/bin/env bash
# Drives the kwl program's real SDL window, signed in, to the help centre and taps its share
# link: the profile tab, the list scrolled to "设置", "软件信息", "帮助中心" (the server's
# help page in the in-app browser), then "分享给微信好友" on the page, which hands the page
# to WeChat through the page bridge (the program's social log then holds one share). The
# page shares nothing by itself: the log holds no share before the tap. Screenshots of the
# settings, the page and the share.
#   drive-help-share.sh KWL DATA_ROOT SCREENSHOT_PREFIX
source "$(dirname "$0")/drive-common.sh"
kwl=$1 root=$2 prefix=$3
start_kwl "$kwl" "$root"
failure_shot="$prefix.failure.png"
social_log="$root/Library/Logs/social.log"
shares_logged() { grep -c '"event":"share"' "$social_log" 2>/dev/null; }

wait_for_window
open_settings
import -window root "$prefix.settings.png"
# "软件信息".
click_until 187 474 'page_shown KWLSoftwareInformationViewController'
until_true 'settled 200' 30
import -window root "$prefix.software.png"
# "帮助中心", the second row: the server's help page in the in-app browser.
click_until 187 157 'page_shown KWLWebViewController'
until_true 'settled 64' 30
until_true 'settled 200' 30
import -window root "$prefix.page.png"
# Loaded, the page has shared nothing.
(($(shares_logged) == 0)) || fail "the help page shared itself as it loaded"
# "分享给微信好友", the link under the title.
click_until 68 136 '(($(shares_logged) >= 1))'
# A second share from the one tap would come as the page settles.
until_true 'settled 0 667' 15
import -window root "$prefix.shared.png"
(($(shares_logged) == 1)) || fail "one tap shared more than once"
echo "drive: the help centre's share link"
