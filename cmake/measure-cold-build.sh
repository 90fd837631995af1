#!/usr/bin/env bash
# Measures a cold build (no compiler cache) of scripts/test's or scripts/run's build step, with
# the lean recipe or the old one, at low priority so that other work on the machine goes first:
#   cmake/measure-cold-build.sh test|run ON|OFF [DIR] [JOBS]
# ON is the default lean build (KWL_LEAN_BUILD), OFF the old recipe. Prints the CPU seconds
# (user + system of every compiler and linker) and the wall time; DIR/cpu.log holds each
# compilation's and link's own "wall user system output" line, for a per-target comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?test or run} lean=${2:?ON or OFF}
dir=${3:-build-cold-$kind-$lean} jobs=${4:-4}
rm -rf "$dir"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
log=$dir/cpu.log
launcher=$dir/cpu-launcher
cat >"$launcher" <<'LAUNCHER'
#!/usr/bin/env bash
out=""
prev=""
for a in "$@"; do
  if [[ $prev == -o ]]; then out=$a; fi
  prev=$a
done
exec /usr/bin/time -q -f "%e %U %S $out" -a -o "$KWL_CPU_LOG" "$@"
LAUNCHER
chmod +x "$launcher"
export CCACHE_DISABLE=1 KWL_CPU_LOG=$log
flags=(-DKWL_LEAN_BUILD="$lean" -DCCACHE_PROGRAM="$launcher" -DCMAKE_CXX_LINKER_LAUNCHER="$launcher"
  -DCMAKE_C_LINKER_LAUNCHER="$launcher" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ $kind == test ]]; then
  cmake -S . -B "$dir" -G Ninja -DKWL_SANITIZE=ON "${flags[@]}" >"$dir/configure.log"
  targets=()
else
  cmake -S . -B "$dir" -G Ninja -DKWL_SANITIZE=OFF -DKWL_BUILD_TESTS=OFF -DKWL_BUILD_BENCH=OFF "${flags[@]}" \
    >"$dir/configure.log"
  targets=(--target kwl kwl-server)
fi
/usr/bin/time -f "%U %S %e" -o "$dir/time.txt" nice -n 19 cmake --build "$dir" -j "$jobs" "${targets[@]}" \
  >"$dir/build.log"
read -r user sys wall <"$dir/time.txt"
echo "cold $kind build, KWL_LEAN_BUILD=$lean: $(awk "BEGIN{print $user + $sys}") CPU s (user $user, system $sys), wall $wall s"
