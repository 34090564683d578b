#!/usr/bin/env bash
# Start-up of the editor to its first window on screen, against a bare Qt 6 Widgets
# window (startup_anchor), both started the same way on the same X display, in
# interleaved rounds. Two figures for each program, medians over the rounds:
#   whole process: from just before the start to the first pixels in a window, timed
#                  from outside by startup_watch (linking and static set-up count);
#   in-process:    the program's own shown-after-ms, from main() to its first paint.
# The ratios are against the anchor of the same run.
#
# Usage: bench/ui/startup.sh [BIN_DIR [ROUNDS [OTHER_LOCKLEAF...]]]
#   BIN_DIR        the build's bin folder (default build/bin): lockleaf, startup_anchor,
#                  startup_watch and settingsrsa.bin
#   ROUNDS         rounds of one start of each program (default 15)
#   OTHER_LOCKLEAF further editor binaries timed in the same rounds, e.g. an older build
# Uses $DISPLAY when it is set, or else starts an Xvfb of its own. A private D-Bus
# session bus is started when dbus-daemon is there, as a desktop has one.
set -euo pipefail

bin=${1:-build/bin}
rounds=${2:-15}
shift $(($# < 2 ? $# : 2))
for tool in lockleaf startup_anchor startup_watch settingsrsa.bin; do
  [[ -e "$bin/$tool" ]] || { echo "startup.sh: $bin/$tool is missing (build with the benchmarks)" >&2; exit 2; }
done

scratch=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

if [[ -z "${DISPLAY:-}" ]]; then
  command -v Xvfb >/dev/null || { echo "startup.sh: no DISPLAY and no Xvfb" >&2; exit 2; }
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  started+=($!)
  for _ in $(seq 100); do [[ -s "$scratch/display" ]] && break; sleep 0.1; done
  number=$(cat "$scratch/display")
  [[ -n "$number" ]] || { echo "startup.sh: Xvfb did not start" >&2; exit 2; }
  export DISPLAY=":$number"
fi
if command -v dbus-daemon >/dev/null; then
  { read -r address; read -r pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  started+=("$pid")
  export DBUS_SESSION_BUS_ADDRESS=$address
else
  unset DBUS_SESSION_BUS_ADDRESS
fi

# Each editor runs as a portable copy with its data beside it, and a home of its own.
names=(anchor)
commands=("$bin/startup_anchor")
portable() {  # name exe
  mkdir -p "$scratch/$1"
  cp "$2" "$scratch/$1/lockleaf"
  cp "$bin/settingsrsa.bin" "$scratch/$1/"
  names+=("$1")
  commands+=("$scratch/$1/lockleaf")
}
portable lockleaf "$bin/lockleaf"
n=0
for exe in "$@"; do
  n=$((n + 1))
  portable "other$n" "$exe"
  echo "other$n = $exe"
done
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run LOCKLEAF_QUIT_WHEN_SHOWN=1
export LOCKLEAF_INSTANCE_KEY=$scratch/instance
unset QT_QPA_PLATFORM

run() {  # index -> "painted shown" or nothing when the start failed
  local line
  line=$("$bin/startup_watch" --timeout-ms 20000 "${commands[$1]}" 2>/dev/null) || return 0
  awk '{print $2, $4}' <<<"$line"
}

# One start of each, not counted: the page cache is filled and the settings written.
for k in "${!names[@]}"; do run "$k" >/dev/null; done
for ((r = 0; r < rounds; r++)); do
  # The order turns each round, so that neither program always runs after the other.
  order=("${!names[@]}")
  if ((r % 2 == 1)); then
    mapfile -t order < <(printf '%s\n' "${order[@]}" | tac)
  fi
  for k in "${order[@]}"; do
    result=$(run "$k")
    if [[ -n "$result" ]]; then echo "${names[$k]} $result" >>"$scratch/results"; fi
  done
done

median() {  # name column
  awk -v n="$1" -v c="$2" '$1 == n {print $c}' "$scratch/results" | sort -g |
    awk '{v[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
count() { awk -v n="$1" '$1 == n' "$scratch/results" | wc -l; }

anchorWhole=$(median anchor 2)
anchorIn=$(median anchor 3)
echo "start-up to the first window on screen, $DISPLAY, medians of $rounds interleaved rounds"
printf '%-10s %6s %14s %8s %14s %8s\n' program starts whole-ms ratio in-process-ms ratio
for name in "${names[@]}"; do
  whole=$(median "$name" 2)
  in=$(median "$name" 3)
  printf '%-10s %6d %14.1f %8.2f %14.1f %8.2f\n' "$name" "$(count "$name")" "$whole" \
    "$(awk -v a="$whole" -v b="$anchorWhole" 'BEGIN {print a / b}')" "$in" \
    "$(awk -v a="$in" -v b="$anchorIn" 'BEGIN {print a / b}')"
done
