#!/usr/bin/env bash
# The large table against its floor: opens the project of 2,000 rows in the whole program
# (project_size_window), then loads the same markup with the same page head in the bare WebKitGTK
# program (baseline_first_paint) as a static page and, in a second start, put into the loaded
# page at once; RUNS times each, interleaved, and prints the medians of the open and of the
# paging side by side with ours' ratios to both. Under its own Xvfb when DISPLAY is unset.
# Usage: bench/table_floor_bench.sh [BUILD_DIR] [RUNS]   (default build/default, 5)
set -euo pipefail

build=${1:-build/default}
runs=${2:-5}
rows=2000
ours=$build/bench/project_size_window
baseline=$build/bench/baseline_first_paint
standin=$build/tests/standin/tallisk-standin
for program in "$ours" "$baseline" "$standin"; do
  [[ -x $program ]] || { echo "$program is missing: build it first" >&2; exit 1; }
done

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$build" "$runs"
fi

source "$(dirname "$0")/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tallisk-table-floor-XXXXXX")
standin_pid=
cleanup() {
  [[ -z $standin_pid ]] || kill "$standin_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The static page's fonts and icons from a stand-in, as ours gets them from its own.
start_standin "$standin" "$work"
export TALLISK_FONT_HOST=$standin_origin
export TALLISK_ICON_HOST=$standin_origin
export NO_AT_BRIDGE=1

# One run of a program whose figures line starts with TAG, into FILE; a failed run stops the
# script, since the static page needs ours' markup.
run() {
  local tag=$1 file=$2
  shift 2
  if ! timeout 300 "$@" > "$work/last.out" 2> "$work/last.err" || ! grep "^$tag " "$work/last.out" >> "$file"; then
    echo "$* failed: $(grep -v 'CONSOLE' "$work/last.err" | tail -n 3 | tr '\n' ' ')" >&2
    exit 1
  fi
  # The web view's processes end just after the window; let them go before the next start.
  sleep 1
}

for _ in $(seq "$runs"); do
  # Ours writes the markup of the page it opened; the static page serves that markup.
  PROJECT_SIZE_MARKUP=$work/markup.html run project_size "$work/ours" "$ours" "$rows"
  data=$(mktemp -d "$work/data-XXXXXX")
  XDG_DATA_HOME=$data run table_floor "$work/static" "$baseline" --static-table "$work/markup.html" "$rows"
  data=$(mktemp -d "$work/data-XXXXXX")
  XDG_DATA_HOME=$data run table_floor "$work/inserted" "$baseline" --inserted-table "$work/markup.html" "$rows"
done

for side in ours static inserted; do
  figure_medians "$work/$side" > "$work/$side.medians"
done
figure() { awk -v n="$2" '$1 == n { print $2 }' "$work/$1.medians"; }

echo "medians of $runs runs each, $rows rows, $(wc -c < "$work/markup.html") bytes of markup (DISPLAY=$DISPLAY)"
printf '%-24s %9s %12s %9s %13s %9s\n' figure ours "static page" ratio "inserted page" ratio
while read -r label mine floor; do
  awk -v l="$label" -v o="$(figure ours "$mine")" -v s="$(figure static "$floor")" -v i="$(figure inserted "$floor")" \
    'BEGIN { printf "%-24s %9.1f %12.1f %9.2f %13.1f %9.2f\n", l, o, s, o / s, i, o / i }'
done << 'FIGURES'
open_to_laid_out_ms confirm_to_laid_out_ms open_to_laid_out_ms
open_to_painted_ms confirm_to_painted_ms open_to_painted_ms
paging_frames paging_frames paging_frames
paging_mean_frame_ms paging_mean_frame_ms paging_mean_frame_ms
paging_longest_frame_ms paging_longest_frame_ms paging_longest_frame_ms
FIGURES
goal() {
  awk -v n="$1" -v o="$(figure ours "$2")" -v s="$(figure static "$3")" -v i="$(figure inserted "$3")" -v g="$4" \
    'BEGIN { printf "goal: %s <= %.2f: %s against the static page, %s against the inserted one\n", n, g,
             o / s <= g ? "met" : "missed", o / i <= g ? "met" : "missed" }'
}
goal "open to painted" confirm_to_painted_ms open_to_painted_ms 1.15
goal "paging mean frame" paging_mean_frame_ms paging_mean_frame_ms 1.10
echo "ours' open: $(figure ours open_batches) batches, $(figure ours open_batch_kib) KiB, $(figure ours open_apply_ms) ms" \
  "in the patcher"
echo "ours from the confirmation, the static page from the parser reaching the markup, the inserted one from its" \
  "insertion (both after a first page of the markup's first row brought the fonts); laid out: a forced layout" \
  "once every row is in; painted: the frame after it"
