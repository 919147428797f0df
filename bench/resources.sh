#!/usr/bin/env bash
# What the embedded resources cost: their bytes in each deliverable, and the time the
# generator and the embedding add to a clean build (measured in a scratch build folder
# with ccache off). Decode times are in cg_bench (--benchmark_filter=decode).
#
#     bash bench/resources.sh [JOBS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${1:-$(nproc)}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

export CCACHE_DISABLE=1
cmake -S "$root" -B "$scratch" -DCMAKE_BUILD_TYPE=Release -DCG_BUILD_INSTALLER=OFF >/dev/null

# Wall seconds and CPU seconds (user + system of every process the step ran): the wall
# time depends on what else the machine is doing, the CPU time much less.
measure() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" >/dev/null; } 2>&1 | tail -1)
  awk -v t="$t" 'BEGIN { split (t, f, " "); printf "%.1f s wall, %.1f CPU-s", f[1], f[2] + f[3] }'
}

gen_build=$(measure cmake --build "$scratch" --target cg_resgen -j "$jobs")
embed=$(measure cmake --build "$scratch" --target CindergateResources -j "$jobs")

files="$scratch/resources/files"
total=$(du -cb "$files"/* | tail -1 | cut -f1)
pictures=$(du -cb "$files"/*.png | tail -1 | cut -f1)
fonts=$(du -cb "$files"/*.ttf | tail -1 | cut -f1)
objects=$(find "$scratch" -path '*CindergateResources.dir*' -name '*.o' -printf '%s\n' | awk '{ t += $1 } END { print t }')

printf 'table bytes: %s (pictures %s, fonts %s)\n' "$total" "$pictures" "$fonts"
printf 'table objects: %s bytes\n' "$objects"
printf 'clean build, -j%s:\n  generator program: %s\n  drawing, embedding and compiling the table: %s\n' "$jobs" "$gen_build" "$embed"

# The deliverables of an existing build, when there is one (they carry the entries their
# code refers to; a reference to the name lookup pulls in the whole table).
built="${CG_BUILD_DIR:-$root/build/release}/targets/Cindergate_artefacts/Release"
for f in "$built/Standalone/Cindergate" "$built/VST3/Cindergate.vst3/Contents/x86_64-linux/Cindergate.so"; do
  [[ -f "$f" ]] && printf '%s: %s bytes\n' "$(basename "$f")" "$(stat -c %s "$f")"
done
exit 0
