#!/usr/bin/env bash
# Drives the kwl program's real SDL window through the photo picker over large pictures in
# the XDG pictures folder, and measures what opening each costs: a 48-megapixel camera JPEG
# (6000 x 8000, the newest, shown as the picker opens) and a large animated GIF (1500 x 1500,
# 50 frames, tapped in the grid). For each: the time from the click to the program's log line
# "opened a WxH photo at wxh in N ms" and on to the crop area showing it, and the rise of the
# program's peak resident memory
# over what it held before the click (the peak is reset through /proc/PID/clear_refs). Then a
# drag across the crop area with a picture taken while the finger is down (the grid shows),
# then "继续" to the publish screen with the crop cut from the source, and "发布照片", whose
# upload encodes the crop off the main thread (the program's log line gives its size and time).
# Prints one "figure:" line per picture.
#   drive-photo-picker.sh KWL WORK_DIR SCREENSHOT_PREFIX [PICTURES_DIR]
# PICTURES_DIR (made when absent) must hold camera48.jpg and anim.gif.
source "$(dirname "$0")/drive-common.sh"
kwl=$1 work=$2 prefix=$3 pictures=${4:-$2/Pictures}
mkdir -p "$work/config" "$pictures"
if [[ ! -f $pictures/camera48.jpg ]]; then
  convert -size 1500x2000 -seed 7 plasma:fractal -resize 6000x8000! -quality 90 "$pictures/camera48.jpg" ||
    fail "ImageMagick could not make the JPEG"
fi
if [[ ! -f $pictures/anim.gif ]]; then
  convert -size 1500x1500 gradient:red-blue -fill yellow -draw 'circle 750,750 750,300' -colors 32 "$work/base.gif"
  frames=()
  for _ in $(seq 49); do frames+=('(' +clone -roll +30+0 ')'); done
  convert "$work/base.gif" "${frames[@]}" -set delay 8 -loop 0 "$pictures/anim.gif" || fail "ImageMagick could not make the GIF"
fi
# The JPEG newest (it opens first), then the GIF.
touch -d '-1 minute' "$pictures/anim.gif"
touch "$pictures/camera48.jpg"
printf 'XDG_PICTURES_DIR="%s"\n' "$pictures" >"$work/config/user-dirs.dirs"
export XDG_CONFIG_HOME=$work/config

root=$work/root
start_kwl "$kwl" "$root" --gallery
failure_shot="$prefix.failure.png"
out="$root.kwl.out"
status_kib() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$pid/status"; }
opened_lines() { grep -c "opened a .* photo at" "$out" 2>/dev/null; }

# Clicks (x, y), with the peak reset first, and waits for the next "opened" line; prints the
# figure for `name`. The crop area is pictured at once after the click (the photo is read off
# the main thread: the spinner shows in its place) as PREFIX.TAG-loading.png.
measure_open() {
  local x=$1 y=$2 name=$3 tag=$4 before_lines rss0 t0 t1 line
  before_lines=$(opened_lines)
  until_true settled\ 300 30
  rss0=$(status_kib VmRSS)
  echo 5 >"/proc/$pid/clear_refs"
  t0=$(date +%s%N)
  click "$x" "$y"
  import -window root "$prefix.$tag-loading.png"
  # The crop area sampled until the log line and then until it has stood still for half a
  # second: the photo counts as shown from the first sample that already showed the end state.
  local samples=() sum now last_change=0 final t_shown
  while :; do
    sum=$(band_sum 150)
    now=$(date +%s%N)
    samples+=("$now $sum")
    ((${#samples[@]} > 1)) && [[ ${samples[-2]#* } != "$sum" ]] && last_change=$now
    ((last_change == 0)) && last_change=$now
    if (($(opened_lines) > before_lines)) && ((now - last_change > 500000000)); then break; fi
    ((now - t0 < 30000000000)) || fail "$name: never shown"
    kill -0 "$pid" 2>/dev/null || fail "kwl ended while opening $name"
  done
  t1=$(date +%s%N)
  final=${samples[-1]#* }
  for sample in "${samples[@]}"; do
    if [[ ${sample#* } == "$final" ]]; then t_shown=${sample%% *}; break; fi
  done
  line=$(grep "opened a .* photo at" "$out" | tail -1 | sed 's/.*opened/opened/')
  echo "figure: $name: $line; click to shown $(((t_shown - t0) / 1000000)) ms (sampled every ~$(((t1 - t0) / ${#samples[@]} / 1000000)) ms); peak RSS rise $((($(status_kib VmHWM) - rss0) / 1024)) MiB (RSS before $((rss0 / 1024)) MiB)"
}

wait_for_window
until_true 'settled 200' 60
import -window root "$prefix.gallery.png"
# The gallery lists its screens below its controls: 52 wheel steps bring the row
# "照片发布 (KWLPhotoTabBarController)" into view (where exactly varies with the scroll's
# deceleration), found by its picture, drive-photo-picker-row.png (scale 1).
xdotool mousemove 187 400
for _ in $(seq 52); do xdotool click 5; sleep 0.05; done
until_true 'settled 100' 20
import -window root "$prefix.gallery-screens.png"
row_y=$(compare -metric RMSE -subimage-search "$prefix.gallery-screens.png" "$(dirname "$0")/drive-photo-picker-row.png" null: 2>&1 |
  sed -n 's/.*@ [0-9]*,\([0-9]*\).*/\1/p')
[[ -n $row_y ]] || fail "the picker's row was not found in the gallery"
click 120 $((row_y + 20))
sleep 2
until_true 'settled 200' 20
import -window root "$prefix.stage.png"
# "发布照片" on the stage opens the picker, which shows the newest picture at once.
measure_open $((W / 2)) 222 "48 MP JPEG (newest, shown as the picker opens)" picker-jpeg
import -window root "$prefix.picker-jpeg.png"
# The grid under the crop area: the second cell is the GIF.
measure_open $((W * 3 / 8)) "${GIF_CELL_Y:-472}" "animated GIF (tapped in the grid)" picker-gif
import -window root "$prefix.picker-gif.png"

# A drag across the crop area: the rule-of-thirds grid shows while the finger moves.
xdotool mousemove 200 240 mousedown 1
for step in $(seq 1 10); do xdotool mousemove $((200 - step * 6)) 240; sleep 0.05; done
import -window root "$prefix.crop-dragging.png"
xdotool mouseup 1
sleep 1
import -window root "$prefix.crop-after-drag.png"

# "继续" cuts the crop off the main thread and opens the publish screen (its "发布照片" bar,
# in the tint, along the bottom). "发布照片" there sends the crop, its JPEG encoded off the
# main thread (the gallery has no back end: the upload ends in "上传失败"); the window keeps
# drawing meanwhile, and the program logs the encoding's size and time.
click_until $((W - 26)) "${NEXT_Y:-26}" "is_tint $((W / 2)) $((H - 20))"
until_true "settled $((H - 120))" 20
import -window root "$prefix.publish.png"
encoded_lines() { grep -c "encoded a .* picture as" "$out" 2>/dev/null; }
before_encoded=$(encoded_lines)
t0=$(date +%s%N)
click $((W / 2)) $((H - 27))
import -window root "$prefix.publish-sending.png"
until_true '(($(encoded_lines) > before_encoded))' 60
line=$(grep "encoded a .* picture as" "$out" | tail -1 | sed 's/.*encoded/encoded/')
echo "figure: upload of the crop: $line; click to encoded $((($(date +%s%N) - t0) / 1000000)) ms"
until_true 'settled 0 200' 30
kill -0 "$pid" 2>/dev/null || fail "kwl ended after the upload"
import -window root "$prefix.published.png"
echo "drive: done"
