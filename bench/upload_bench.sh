#!/usr/bin/env bash
# Uploads one 20 MiB file of random bytes to the stand-in service 5 times with upload_bench, 5
# times through the toolbar's upload loop (upload_loop_bench) and 5 times with curl, and prints
# the medians side by side.
# Usage: bench/upload_bench.sh [BUILD_DIR]   (default build/default)
set -euo pipefail

build=${1:-build/default}
bench=$build/bench/upload_bench
loop_bench=$build/bench/upload_loop_bench
standin=$build/tests/standin/tallisk-standin
runs=5

source "$(dirname "$0")/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tallisk-upload-bench-XXXXXX")
standin_pid=
cleanup() {
  if [[ -n $standin_pid ]]; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The upload takes only an accepted kind of document; the bytes need not be a real PDF.
file=$work/upload.pdf
head -c $((20 * 1024 * 1024)) /dev/urandom > "$file"

start_standin "$standin" "$work"
origin=$standin_origin
url=$origin/api/upload

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Interleaved, so that drift in the machine's load touches both sides alike.
: > "$work/ours"; : > "$work/curl"; : > "$work/loop"
for _ in $(seq $runs); do
  "$bench" "$file" "$url" >> "$work/ours"
  "$loop_bench" "$file" "$origin" | grep ' wakeups ' >> "$work/loop"
  /usr/bin/time -f '%e s %M KB' -a -o "$work/curl" \
    curl -s -f -o /dev/null -F payload='{"att_id":"x"}' -F file=@"$file" "$url"
done

ours_time=$(awk '{ print $1 }' "$work/ours" | median)
ours_peak=$(awk '{ print $3 }' "$work/ours" | median)
ours_idle=$(awk '{ print $6 }' "$work/ours" | median)
curl_time=$(awk '{ print $1 }' "$work/curl" | median)
curl_peak=$(awk '{ print $3 }' "$work/curl" | median)

echo "medians of $runs uploads of 20 MiB to $url"
printf '%-14s %10s %14s %14s\n' "" "wall s" "peak RSS KB" "idle RSS KB"
printf '%-14s %10s %14s %14s\n' upload_bench "$ours_time" "$ours_peak" "$ours_idle"
printf '%-14s %10s %14s %14s\n' curl "$curl_time" "$curl_peak" "-"
awk -v a="$ours_time" -v b="$curl_time" -v p="$ours_peak" -v i="$ours_idle" 'BEGIN {
  printf "time ratio %.2f (goal <= 1.20), peak over idle %.2f MiB (goal <= 2.00)\n", a / b, (p - i) / 1024
}'
loop_time=$(awk '{ print $1 }' "$work/loop" | median)
loop_wakeups=$(awk '{ print $3 }' "$work/loop" | median)
loop_wakeup_rate=$(awk '{ print $5 }' "$work/loop" | median)
loop_renders=$(awk '{ print $7 }' "$work/loop" | median)
loop_render_rate=$(awk '{ print $9 }' "$work/loop" | median)
echo "upload loop: $loop_time s, $loop_wakeups UI wakeups ($loop_wakeup_rate /s), $loop_renders renders ($loop_render_rate /s)"
awk -v a="$loop_time" -v b="$curl_time" -v r="$loop_render_rate" 'BEGIN {
  printf "loop time ratio %.2f (goal <= 1.05), renders %.0f /s (goal <= 62.5, one per 16 ms frame)\n", a / b, r
}'
