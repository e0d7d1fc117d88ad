# Sourced by the benchmark scripts.

# FILE holds one line of figures per run ("tag name=value ..."); prints "name median" for each
# name, in the order the lines give them.
figure_medians() {
  tr ' ' '\n' < "$1" | grep '=' | grep -v '^rows=' | awk -F= '
    { if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } values[$1] = values[$1] " " $2 }
    END { for (i = 1; i <= n; i++) print order[i], values[order[i]] }' |
    while read -r name rest; do
      printf '%s %s\n' "$name" "$(tr ' ' '\n' <<< "$rest" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
    done
}

# start_standin PROGRAM FOLDER: tallisk-standin on a port the kernel picks, its output in
# FOLDER/standin.out; sets standin_pid and standin_origin, or stops the script.
start_standin() {
  "$1" --port 0 > "$2/standin.out" &
  standin_pid=$!
  standin_origin=
  for _ in $(seq 100); do
    standin_origin=$(grep -o 'http://[^ ]*' "$2/standin.out" || true)
    [[ -n $standin_origin ]] && return
    sleep 0.05
  done
  echo "tallisk-standin did not start" >&2
  exit 1
}
