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

seconds() { local s; s=$(date +%s.%N); "$@" >/dev/null; awk -v a="$s" -v b="$(date +%s.%N)" 'BEGIN { print b - a }'; }

gen_build=$(seconds cmake --build "$scratch" --target cg_resgen -j "$jobs")
embed=$(seconds cmake --build "$scratch" --target CindergateResources -j "$jobs")

files="$scratch/resources/files"
total=$(du -cb "$files"/* | tail -1 | cut -f1)
pictures=$(du -cb "$files"/*.png | tail -1 | cut -f1)
fonts=$(du -cb "$files"/*.ttf | tail -1 | cut -f1)
objects=$(find "$scratch" -path '*CindergateResources.dir*' -name '*.o' -printf '%s\n' | awk '{ t += $1 } END { print t }')

printf 'table bytes: %s (pictures %s, fonts %s)\n' "$total" "$pictures" "$fonts"
printf 'table objects: %s bytes\n' "$objects"
printf 'clean build, -j%s: generator program %.1f s; drawing, embedding and compiling the table %.1f s\n' "$jobs" "$gen_build" "$embed"

# The deliverables of an existing build, when there is one (they carry the entries their
# code refers to; a reference to the name lookup pulls in the whole table).
built="${CG_BUILD_DIR:-$root/build/release}/targets/Cindergate_artefacts/Release"
for f in "$built/Standalone/Cindergate" "$built/VST3/Cindergate.vst3/Contents/x86_64-linux/Cindergate.so"; do
  [[ -f "$f" ]] && printf '%s: %s bytes\n' "$(basename "$f")" "$(stat -c %s "$f")"
done
exit 0
