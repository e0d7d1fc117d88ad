#!/usr/bin/env bash
# Runs project_size_window with a project of 30 rows and one of 2,000 rows, RUNS times each,
# interleaved, and prints the median of every figure side by side. Under its own Xvfb when
# DISPLAY is unset.
# Usage: bench/project_size_bench.sh [BUILD_DIR] [RUNS]   (default build/default, 5)
set -euo pipefail

build=${1:-build/default}
runs=${2:-5}
program=$build/bench/project_size_window
[[ -x $program ]] || { echo "$program is missing: build the target project_size_window first" >&2; exit 1; }

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$build" "$runs"
fi

source "$(dirname "$0")/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tallisk-project-size-XXXXXX")
trap 'rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1

sizes=(30 2000)
failures=0
for _ in $(seq "$runs"); do
  for rows in "${sizes[@]}"; do
    # A failed run is reported and left out of the medians.
    if ! timeout 300 "$program" "$rows" > "$work/last.out" 2> "$work/last.err" ||
      ! grep '^project_size ' "$work/last.out" >> "$work/$rows"; then
      failures=$((failures + 1))
      echo "project_size_window $rows failed: $(grep -v 'CONSOLE' "$work/last.err" | tail -n 3 | tr '\n' ' ')"
    fi
    # The web view's processes end just after the window; let them go before the next start.
    sleep 1
  done
done

for rows in "${sizes[@]}"; do
  [[ -s $work/$rows ]] || { echo "no run of $rows rows ended" >&2; exit 1; }
done
figure_medians "$work/30" > "$work/30.medians"
figure_medians "$work/2000" > "$work/2000.medians"
echo "medians of the runs that ended: $(wc -l < "$work/30") and $(wc -l < "$work/2000") of $runs" \
  "($failures failed; DISPLAY=$DISPLAY)"
printf '%-28s %12s %12s\n' figure "30 rows" "2000 rows"
# In the order the program prints them.
while read -r name small; do
  large=$(awk -v n="$name" '$1 == n { print $2 }' "$work/2000.medians")
  printf '%-28s %12s %12s\n' "$name" "$small" "$large"
done < "$work/30.medians"
