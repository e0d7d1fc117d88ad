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

# One "name value" line per figure and run, then the median of each name.
medians() {
  tr ' ' '\n' < "$1" | grep '=' | grep -v '^rows=' | awk -F= '
    { if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } values[$1] = values[$1] " " $2 }
    END { for (i = 1; i <= n; i++) print order[i], values[order[i]] }' |
    while read -r name rest; do
      printf '%s %s\n' "$name" "$(tr ' ' '\n' <<< "$rest" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
    done
}
for rows in "${sizes[@]}"; do
  [[ -s $work/$rows ]] || { echo "no run of $rows rows ended" >&2; exit 1; }
done
medians "$work/30" > "$work/30.medians"
medians "$work/2000" > "$work/2000.medians"
echo "medians of the runs that ended: $(wc -l < "$work/30") and $(wc -l < "$work/2000") of $runs" \
  "($failures failed; DISPLAY=$DISPLAY)"
printf '%-28s %12s %12s\n' figure "30 rows" "2000 rows"
# In the order the program prints them.
while read -r name small; do
  large=$(awk -v n="$name" '$1 == n { print $2 }' "$work/2000.medians")
  printf '%-28s %12s %12s\n' "$name" "$small" "$large"
done < "$work/30.medians"
