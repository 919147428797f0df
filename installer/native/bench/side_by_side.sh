#!/usr/bin/env bash
# Times whole processes in turn, A B C A B C ..., on the same tree, each into an emptied
# folder, and prints every command's median wall time and its ratio to the first command, with
# the machine's load average at the start and at the end.
# Usage: side_by_side.sh RUNS TREE 'COMMAND1' 'COMMAND2' ...
# In each command, {} stands for the emptied destination folder; the tree is copied into it.
# With REINSTALL=1 the folder holds a copy of the tree already (made by cp -r, then flushed).
# Example, against cp -r:
#   side_by_side.sh 7 /tmp/tree 'cp -r /tmp/tree {}/' 'installer_bench copy /tmp/tree {}'
set -euo pipefail
runs=$1 tree=$2
shift 2
work=$(mktemp -d "$(dirname "$tree")/side-by-side-XXXXXX")
trap 'rm -rf "$work"' EXIT
declare -a times
load() { cut -d' ' -f1-3 /proc/loadavg; }
printf 'load average at the start: %s\n' "$(load)"
for ((round = 0; round <= runs; round++)); do # round 0 warms the caches and is not counted
  index=0
  for command in "$@"; do
    dest="$work/dest"
    rm -rf "$dest" && mkdir "$dest"
    [[ ${REINSTALL:-0} == 1 ]] && cp -r "$tree" "$dest/"
    sync
    start=$(date +%s%N)
    sh -c "${command//\{\}/$dest}" >/dev/null
    seconds=$(awk "BEGIN { print ($(date +%s%N) - $start) / 1e9 }")
    [[ $round -gt 0 ]] && times[index]+="$seconds "
    index=$((index + 1))
  done
done
printf 'load average at the end:   %s\n' "$(load)"
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
first=$(median <<<"${times[0]}")
index=0
for command in "$@"; do
  m=$(median <<<"${times[index]}")
  printf '%-8s s median of %d  ratio to the first %5.2f  %s\n' "$m" "$runs" "$(awk "BEGIN { print $m / $first }")" "$command"
  index=$((index + 1))
done
