#!/usr/bin/env bash
# The window host's display killed while other threads keep waking its loop, ROUNDS times,
# each on an X display of its own: the program's lost-display handler must run within 2 s of
# the kill (by the time it prints) and on the main thread every time (the probe exits 1 there,
# 3 when it ran on another thread), and the program must then end (one still there 20 s after
# the kill has hung). The handler's own time is what is bounded: on a busy machine the system
# may take seconds more to tear the ended process down and to let this script see it gone,
# which says nothing of the program. POSTERS threads post every PACE microseconds (8 and 5 by
# default: the pace that meets a thread waking the loop at the moment the display goes).
# The run stops itself.
# With MODE "sdl" the posters also call SDL themselves (see the probe); an end within 2 s
# from the thread that met the loss is then timely too, and counted apart.
#   drive-display-loss.sh PROBE ROUNDS [POSTERS PACE [MODE]]
set -u
probe=$1 rounds=$2 posters=${3:-8} pace=${4:-5} mode=${5:-}
export SDL_VIDEODRIVER=x11
off_main=0 other=0 hangs=0 slowest=0 fallback=0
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
  DISPLAY=:$(head -1 "$displayfile") ASAN_OPTIONS=detect_leaks=0 "$probe" "$posters" "$pace" $mode >"$out" 2>&1 &
  probe_pid=$!
  deadline=$((SECONDS + 60))
  until grep -q ready "$out" || ! kill -0 "$probe_pid" 2>/dev/null || ((SECONDS >= deadline)); do sleep 0.05; done
  killed=$(date +%s%3N)
  kill "$xvfb"
  # The handler is due within 2 s; a probe still there after 20 s has hung.
  deadline=$((SECONDS + 20))
  while kill -0 "$probe_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.01; done
  ended_ms=$(($(date +%s%3N) - killed))
  alive=0
  kill -0 "$probe_pid" 2>/dev/null && alive=1
  kill -9 "$probe_pid" 2>/dev/null
  wait "$probe_pid"
  code=$?
  wait "$xvfb" 2>/dev/null
  # When the handler ran, by its own word; the end seen here where it said nothing (the
  # thread that met the loss in SDL ends the program itself).
  handled_ms=$ended_ms
  at=$(sed -n 's/.*display lost on .* at \([0-9]*\) ms.*/\1/p' "$out" | head -1)
  [[ -n $at ]] && handled_ms=$((at - killed))
  ((handled_ms > slowest)) && slowest=$handled_ms
  if ((alive || handled_ms > 2000)); then
    ((hangs++))
    echo "round $round: $( ((alive)) && echo "still running ${ended_ms} ms" || echo "handled ${handled_ms} ms") after the display went: $(tr '\n' ' ' <"$out" | head -c 400)" >&2
  elif [[ $mode == sdl ]] && grep -q "lost on a thread other than the main one" "$out"; then
    ((fallback++))
  elif grep -q "another thread" "$out"; then
    ((off_main++))
  elif [[ $code != 1 ]] || ! grep -q "the main thread" "$out"; then
    ((other++))
    echo "round $round: status $code: $(tr '\n' ' ' <"$out" | head -c 400)" >&2
  fi
  rm -f "$displayfile" "$out"
done
echo "drive: $rounds rounds; handled past 2 s or hung: $hangs; ended by the other thread's bounded wait: $fallback; the display lost off the main thread: $off_main; $other other faults; slowest handling ${slowest} ms"
((off_main == 0 && other == 0 && hangs == 0))
