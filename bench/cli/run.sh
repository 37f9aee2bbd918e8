#!/usr/bin/env bash
# Times `zodedado --json info` over every OFD sample with --jobs 1 and --jobs 2 and prints files per
# second for each and the ratio (the parallel speed-up). The best of several runs counts, so that a
# busy machine disturbs the figures as little as possible.
#   ZOD_BIN      the zodedado executable (default: build/bench, else build/release, else build/cli)
#   ZOD_SAMPLES  folder of .ofd files (default: ../shared/samples/ofd beside the repository)
#   ZOD_RUNS     runs per setting (default 5)
#   ZOD_REPEAT   how many times each sample is listed (default 10), so that start-up and Init, which run
#                once per process whatever the job count, do not hide the per-file work
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/zodedado_bin.sh"
samples="${ZOD_SAMPLES:-$root/../shared/samples/ofd}"
[ -d "$samples" ] || { echo "bench/cli: no samples folder at $samples, skipped"; exit 0; }
mapfile -t samples_list < <(find "$samples" -maxdepth 1 -name '*.ofd' | sort)
[ "${#samples_list[@]}" -gt 0 ] || { echo "bench/cli: no .ofd files in $samples, skipped"; exit 0; }
runs="${ZOD_RUNS:-5}"
repeat="${ZOD_REPEAT:-10}"
files=()
for ((r = 0; r < repeat; r++)); do files+=("${samples_list[@]}"); done

# Best wall time in seconds of `runs` runs with the given job count.
best_time() {
  local jobs="$1" best="" start end t
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    "$bin" -q --json --jobs "$jobs" info "${files[@]}" >/dev/null || true
    end=$(date +%s.%N)
    t=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best="$t"; fi
  done
  echo "$best"
}

n=${#files[@]}
if ! "$bin" -q --json info "${files[@]}" >/dev/null 2>&1; then
  echo "bench/cli: note: some samples fail to open; they are still timed (as failures)"
fi
t1=$(best_time 1)
t2=$(best_time 2)
awk -v n="$n" -v t1="$t1" -v t2="$t2" -v runs="$runs" -v s="${#samples_list[@]}" -v r="$repeat" 'BEGIN {
  f1 = n / t1; f2 = n / t2;
  printf "info --json over %d files (%d samples x %d; best of %d runs)\n", n, s, r, runs;
  printf "  --jobs 1: %8.3f s  %8.1f files/s\n", t1, f1;
  printf "  --jobs 2: %8.3f s  %8.1f files/s\n", t2, f2;
  printf "  speed-up (jobs 2 / jobs 1): %.2f\n", f2 / f1;
}'
"$(dirname "$0")/objects.sh"
