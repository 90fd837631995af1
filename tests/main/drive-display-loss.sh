#!/usr/bin/env bash
# The window host's display killed while another thread keeps waking its loop, ROUNDS
# times, each on an X display of its own: the lost-display handler must run on the main
# thread every time (the probe exits 1 there, 3 when it ran on another thread). The run
# stops itself.
#   drive-display-loss.sh PROBE ROUNDS
set -u
probe=$1 rounds=$2
export SDL_VIDEODRIVER=x11
off_main=0 other=0
for ((round = 1; round <= rounds; round++)); do
  displayfile=$(mktemp) out=$(mktemp)
  Xvfb -displayfd 3 -screen 0 375x667x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  xvfb=$!
  deadline=$((SECONDS + 30))
  until [[ -s $displayfile ]] || ! kill -0 "$xvfb" 2>/dev/null || ((SECONDS >= deadline)); do sleep 0.05; done
  if [[ ! -s $displayfile ]]; then
    kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$displayfile" "$out"
    ((round--)); continue  # Xvfb lost a race for a display number: again
  fi
  DISPLAY=:$(head -1 "$displayfile") ASAN_OPTIONS=detect_leaks=0 "$probe" >"$out" 2>&1 &
  probe_pid=$!
  deadline=$((SECONDS + 60))
  until grep -q ready "$out" || ! kill -0 "$probe_pid" 2>/dev/null || ((SECONDS >= deadline)); do sleep 0.05; done
  kill "$xvfb"
  deadline=$((SECONDS + 30))
  while kill -0 "$probe_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
  kill -9 "$probe_pid" 2>/dev/null
  wait "$probe_pid"
  code=$?
  wait "$xvfb" 2>/dev/null
  if grep -q "another thread" "$out"; then
    ((off_main++))
  elif [[ $code != 1 ]] || ! grep -q "the main thread" "$out"; then
    ((other++))
    echo "round $round: status $code: $(tr '\n' ' ' <"$out" | head -c 400)" >&2
  fi
  rm -f "$displayfile" "$out"
done
echo "drive: the display lost off the main thread in $off_main of $rounds rounds; $other other faults"
((off_main == 0 && other == 0))
