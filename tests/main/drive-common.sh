# What the real-window drives share, sourced by each: starting the kwl program, polling a
# condition with a bound, reading pixels of the display, clicking, and the program's
# analytics log. A drive that fails says what it waited for and, when the window never
# showed, which windows the display had and where the program's threads stood.
#   source drive-common.sh; start_kwl DATA_ROOT ARGS...; wait_for_window
set -u
# No session bus: without this, the audio set-up's D-Bus client would fork dbus-launch from a
# many-threaded program, and under the address sanitizer that child can hang on an allocator
# lock with the program waiting on it before its window ever shows.
export DBUS_SESSION_BUS_ADDRESS=disabled:
W=375 H=667
pid=
analytics=
# A drive may set this to a path: a failure leaves a picture of the display there.
failure_shot=

# start_display WIDTHxHEIGHT: an X server of this drive's own, on a display number no other
# drive can take while this one runs, and DISPLAY set to it. A drive holds the number's lock
# file (flock) from before its X server starts until that server has ended, so a drive that
# starts right after another never finds the other's server still going away on the same
# number; a number another program's X server holds (its /tmp/.X<n>-lock) is passed over. It
# returns once this X server listens on the display's socket and answers; XVFB is its id, and
# end_display ends it and waits for it. The server never resets: by default an X server resets
# whenever its last client leaves, and a client that connects during the reset is dropped. Each
# poll of a drive (xdotool, import) is a client that leaves, so the program's own connection
# could fail at its start ("x11 not available"), at random, more often under load.
xvfb=
start_display() {
  local size=$1 n log deadline
  for ((n = 400; n < 480; n++)); do
    exec {display_lock}>"/tmp/kwl-drive-display-$n.lock" || continue
    if ! flock -n "$display_lock" || [[ -e /tmp/.X$n-lock ]]; then
      exec {display_lock}>&-
      continue
    fi
    log=$(mktemp)
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset >"$log" 2>&1 &
    xvfb=$!
    deadline=$((SECONDS + 30))
    until ss -xlpn 2>/dev/null | grep -q "/tmp/.X11-unix/X$n .*pid=$xvfb," &&
      DISPLAY=:$n xdotool getdisplaygeometry >/dev/null 2>&1; do
      if ! kill -0 "$xvfb" 2>/dev/null; then
        # Another program's server came to this number first: the next one.
        wait "$xvfb" 2>/dev/null
        echo "drive: Xvfb on :$n ended at its start: $(tail -2 "$log" | tr '\n' ' ')" >&2
        xvfb=
        break
      fi
      ((SECONDS < deadline)) || { rm -f "$log"; fail "Xvfb on :$n did not answer within 30 s"; }
      sleep 0.1
    done
    rm -f "$log"
    if [[ -n $xvfb ]]; then
      export DISPLAY=:$n KWL_DRIVE_XVFB=$xvfb
      return 0
    fi
    exec {display_lock}>&-
  done
  fail "no free X display number from :400 to :479"
}
end_display() {
  [[ -n $xvfb ]] || return 0
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
}

# start_kwl KWL DATA_ROOT [ARGS...]: the program at scale 1, its output in DATA_ROOT.kwl.out.
# It starts once the X display answers, and only on it: a program that could not open the
# display would otherwise run on another of SDL's video drivers with no window to find.
start_kwl() {
  local kwl=$1 root=$2 deadline=$((SECONDS + 30))
  shift 2
  analytics="$root/Library/Logs/analytics.log"
  until xdotool getdisplaygeometry >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "the X display ${DISPLAY:-(none)} did not answer within 30 s: $(xdotool getdisplaygeometry 2>&1)"
    sleep 0.1
  done
  SDL_VIDEODRIVER=x11 "$kwl" --data-root "$root" --scale 1 "$@" >"$root.kwl.out" 2>&1 &
  pid=$!
  trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
}

fail() {
  [[ -n $failure_shot ]] && import -window root "$failure_shot" 2>/dev/null
  [[ -n $analytics ]] && grep -o "\"page\":\"[A-Za-z]*\"" "$analytics" 2>/dev/null | sort -u >&2
  echo "drive: $*" >&2
  # An ended server its parent has not yet waited for is still a process, a zombie (state Z).
  [[ -n ${KWL_DRIVE_XVFB:-} ]] && ! awk '$3 != "Z" { found = 1 } END { exit !found }' "/proc/$KWL_DRIVE_XVFB/stat" 2>/dev/null &&
    echo "drive: its X server ($DISPLAY) had ended" >&2
  exit 1
}
# Polls `cond` every 0.1 s for at most $2 seconds; fails if it never holds or kwl ends.
until_true() {
  local cond=$1 deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    eval "$cond" && return 0
    kill -0 "$pid" 2>/dev/null || fail "kwl ended while waiting for: $cond"
    sleep 0.1
  done
  fail "timed out waiting for: $cond"
}
# Waits for the program's window and gives it the keyboard focus. A start-up on a loaded
# machine under the sanitizers can take long; past the bound, the display's windows and the
# program's stacks are printed before failing.
wait_for_window() {
  local deadline=$((SECONDS + 90))
  while ((SECONDS < deadline)); do
    # Only a mapped window takes clicks: one created but not yet shown would let them fall
    # through to the root window.
    if xdotool search --onlyvisible --name "^kwl$" >/dev/null 2>&1; then
      xdotool windowfocus "$(xdotool search --onlyvisible --name '^kwl$' | head -1)" 2>/dev/null
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || fail "kwl ended before its window showed"
    sleep 0.1
  done
  echo "drive: the display ($DISPLAY) and its windows:" >&2
  xwininfo -root -tree 2>&1 | head -40 >&2
  xdotool search --name . 2>&1 | while read -r w; do
    echo "  $w $(xdotool getwindowname "$w" 2>&1) $(xwininfo -id "$w" 2>/dev/null | grep -o 'Map State: .*')"
  done >&2
  if command -v gdb >/dev/null 2>&1; then
    # The main thread first, whole; then the others, cut short.
    gdb -p "$pid" -batch -ex "thread apply 1 bt 30" -ex "thread apply all bt 8" 2>/dev/null |
      grep -E "^(Thread|#)" | head -300 >&2
  fi
  fail "no window named kwl after 90 s"
}
# The colour of one pixel of the display as "r,g,b".
pixel() {
  import -window root -crop 1x1+"$1"+"$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1,\2,\3/p' | head -1 | awk -F, '{printf "%d,%d,%d", $1, $2, $3}'
}
# Whether the pixel is the tint red (255, 83, 83), give or take.
is_tint() { local p; p=$(pixel "$1" "$2"); IFS=, read -r r g b <<<"$p"; ((r > 230 && g < 120 && b < 120)); }
# Whether the pixel is white, give or take.
is_white() { local p; p=$(pixel "$1" "$2"); IFS=, read -r r g b <<<"$p"; ((r > 235 && g > 235 && b > 235)); }
page_shown() { grep -q "\"page\":\"$1\"" "$analytics" 2>/dev/null; }
page_ended() { grep "page_end" "$analytics" 2>/dev/null | grep -q "\"page\":\"$1\""; }
click() { xdotool mousemove "$1" "$2" click 1; }
# A band of the display, from y $1 and $2 high (120 when not given), as a checksum; the band
# is settled when it does not change over 0.3 s. The band is the width of the window the drive
# works in, from its left edge X0 (0 unless a drive of several windows side by side sets it).
band_sum() { import -window root -crop "${W}x${2:-120}+${X0:-0}+$1" -depth 8 rgb:- 2>/dev/null | md5sum; }
settled() { local a b; a=$(band_sum "$1" "${2:-120}"); sleep 0.3; b=$(band_sum "$1" "${2:-120}"); [[ $a == "$b" ]]; }
# Clicks (x, y) until `cond` holds, waiting 3 s after each click, for at most $4 seconds (40
# when not given): a click before the window takes input, or while a screen is still moving,
# may be lost.
click_until() {
  local x=$1 y=$2 cond=$3 deadline=$((SECONDS + ${4:-40}))
  while ((SECONDS < deadline)); do
    click "$x" "$y"
    local settle=$((SECONDS + 3))
    while ((SECONDS < settle)); do
      eval "$cond" && return 0
      sleep 0.1
    done
  done
  fail "clicks at $x,$y never brought: $cond"
}
# type_into X Y FIELD_Y FIELD_H TEXT: taps the field at X,Y (of the window being driven) and
# types TEXT, again while the field's band (from FIELD_Y, FIELD_H high) has not changed after
# 5 s and then stood still: typing after a tap that was lost goes nowhere and leaves the field
# as it was. A drive's own typein (focusing its window first) types when it has one.
type_into() {
  local x=$1 y=$2 fy=$3 fh=$4 text=$5 empty deadline=$((SECONDS + 40)) settle
  until_true "settled $fy $fh" 20
  empty=$(band_sum "$fy" "$fh")
  while ((SECONDS < deadline)); do
    click $((${X0:-0} + x)) "$y"
    if declare -F typein >/dev/null; then typein "$text"; else xdotool type --delay 30 "$text"; fi
    settle=$((SECONDS + 5))
    while ((SECONDS < settle)); do
      [[ $(band_sum "$fy" "$fh") != "$empty" ]] && return 0
      sleep 0.1
    done
    until_true "settled $fy $fh" 20
    [[ $(band_sum "$fy" "$fh") != "$empty" ]] && return 0
  done
  fail "typing into the field at $x,$y never showed"
}

# A signed-in user who follows nobody is offered the recommended users over the Watch tab
# once its following feed has loaded. Waits up to 20 s for the offer and skips it ("跳过",
# the right bar item); returns at once if the offer has been and gone, and after 20 s if it
# never came.
skip_recommended_users() {
  local deadline=$((SECONDS + 20))
  until page_shown KWLRecommendFocusViewController; do
    ((SECONDS < deadline)) || return 0
    kill -0 "$pid" 2>/dev/null || fail "kwl ended while waiting for the recommended users"
    sleep 0.1
  done
  deadline=$((SECONDS + 30))
  while ! page_ended KWLRecommendFocusViewController; do
    ((SECONDS < deadline)) || fail "the recommended users were never skipped"
    click $((W - 30)) 42
    sleep 0.5
  done
}

# From the start of a signed-in program to the settings: the Watch tab (the recommended users
# skipped), the profile tab, its list scrolled to the end and "设置", its last row.
open_settings() {
  until_true 'page_shown KWLWatchViewController' 60
  skip_recommended_users
  until_true 'settled 547' 30
  click_until 312 640 'page_shown KWLProfileViewController'
  until_true 'settled 360' 30
  xdotool mousemove 187 400
  for _ in $(seq 10); do xdotool click 5; sleep 0.05; done
  until_true 'settled 360' 30
  click_until 187 576 'page_shown KWLSettingsViewController'
  until_true 'settled 200' 30
}
