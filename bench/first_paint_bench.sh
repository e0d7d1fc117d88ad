#!/usr/bin/env bash
# Starts the program (first_paint_ours) and the GTK+WebKitGTK baseline (baseline_first_paint)
# RUNS times each, interleaved, each with a fresh XDG_DATA_HOME, and prints the medians of the
# time to the first paint of the login page and of the process tree's memory at that moment.
# Usage: bench/first_paint_bench.sh [BUILD_DIR] [RUNS]   (default build/default, 7)
set -euo pipefail

build=${1:-build/default}
runs=${2:-7}
ours=$build/bench/first_paint_ours
baseline=$build/bench/baseline_first_paint
standin=$build/tests/standin/tallisk-standin
for program in "$ours" "$baseline" "$standin"; do
  [[ -x $program ]] || { echo "$program is missing: build the default preset first" >&2; exit 1; }
done

source "$(dirname "$0")/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tallisk-first-paint-XXXXXX")
standin_pid=
xvfb_pid=
cleanup() {
  for pid in $standin_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -z ${DISPLAY:-} ]]; then
  # The server writes the display number it took once it is ready for clients.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.05
  done
  [[ -s $work/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n 1 "$work/display")
fi

start_standin "$standin" "$work"

# The same conditions for both: web fonts and icons from an origin that refuses at once, and no
# accessibility bus to look for.
export TALLISK_SERVICE_HOST=$standin_origin
export TALLISK_FONT_HOST=http://127.0.0.1:9
export TALLISK_ICON_HOST=http://127.0.0.1:9
export NO_AT_BRIDGE=1

# One start with a fresh data folder; the report line goes to $2.
start() {
  local program=$1 out=$2 data
  data=$(mktemp -d "$work/data-XXXXXX")
  if ! XDG_DATA_HOME=$data timeout 60 "$program" > "$work/last.out" 2> "$work/last.err"; then
    echo "$program failed:" >&2
    cat "$work/last.err" >&2
    exit 1
  fi
  if ! grep '^first_paint ' "$work/last.out" >> "$out"; then
    echo "$program printed no report:" >&2
    cat "$work/last.out" "$work/last.err" >&2
    exit 1
  fi
  grep '^first_paint_phases ' "$work/last.out" >> "$out.phases" || true
  grep '^first_paint_process ' "$work/last.out" >> "$out.processes" || true
  rm -rf "$data"
  # The web view's processes end just after the window; let them go before the next start.
  sleep 1
}

# The first start of each fills the page cache with the libraries; it is not counted.
start "$ours" "$work/warm"
start "$baseline" "$work/warm"
: > "$work/ours"; : > "$work/baseline"
# Interleaved, so that drift in the machine's load touches both sides alike.
for _ in $(seq "$runs"); do
  start "$ours" "$work/ours"
  start "$baseline" "$work/baseline"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v c="$2" '{ print $c }' "$1" | median; }

# One row of medians: the report line's fields 2 to 7 and the CPU time in field 8.
medians() {
  local file=$1 c
  for c in 2 3 7 8 4 5 6; do printf '%s ' "$(column "$file" $c)"; done
}
read -r -a o <<< "$(medians "$work/ours")"
read -r -a b <<< "$(medians "$work/baseline")"

echo "medians of $runs starts each to the first paint of the login page (DISPLAY=$DISPLAY)"
printf '%-21s %13s %12s %10s %9s %9s %9s %6s\n' "" "from start ms" "from main ms" "in page ms" "CPU ms" \
  "PSS MiB" "RSS MiB" "procs"
row='%-21s %13.1f %12.1f %10.1f %9.0f %9.1f %9.1f %6d\n'
awk -v f="$row" -v n=first_paint_ours -v v="${o[*]}" \
  'BEGIN { split(v, x, " "); printf f, n, x[1], x[2], x[3], x[4], x[5] / 1024, x[6] / 1024, x[7] }'
awk -v f="$row" -v n=baseline_first_paint -v v="${b[*]}" \
  'BEGIN { split(v, x, " "); printf f, n, x[1], x[2], x[3], x[4], x[5] / 1024, x[6] / 1024, x[7] }'
awk -v u="${o[*]}" -v w="${b[*]}" 'BEGIN {
  split(u, x, " "); split(w, y, " ")
  printf "%-21s %13.2f %12.2f %10.2f %9.2f %9.2f %9.2f\n", "ratio", x[1] / y[1], x[2] / y[2], x[3] / y[3],
         x[4] / y[4], x[5] / y[5], x[6] / y[6]
  printf "goal: time from start <= 1.10 (%s), PSS <= 1.10 (%s)\n", x[1] / y[1] <= 1.1 ? "met" : "missed",
         x[5] / y[5] <= 1.1 ? "met" : "missed"
}'
echo "in page: from the navigation's start to the paint on the page's clock; CPU: user and system time" \
  "of the whole tree until the paint"
echo "from main: ours' prepare_start done at $(column "$work/ours.phases" 2) ms and the window open" \
  "at $(column "$work/ours.phases" 3) ms; the baseline's gtk_init done at" \
  "$(column "$work/baseline.phases" 2) ms and the window open at $(column "$work/baseline.phases" 3) ms"
echo "median PSS / RSS MiB of each process:"
for side in ours baseline; do
  for kind in $(awk '{ print $2 }' "$work/$side.processes" | sort -u); do
    pss=$(awk -v k="$kind" '$2 == k { print $3 }' "$work/$side.processes" | median)
    rss=$(awk -v k="$kind" '$2 == k { print $4 }' "$work/$side.processes" | median)
    awk -v s="$side" -v k="$kind" -v p="$pss" -v r="$rss" \
      'BEGIN { printf "  %-9s %-16s %8.1f %8.1f\n", s, k, p / 1024, r / 1024 }'
  done
done
