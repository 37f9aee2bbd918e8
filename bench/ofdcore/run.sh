#!/usr/bin/env bash
# Large documents: generates documents of 10, 100, 1,000 and 10,000 text pages (plain, and with one
# annotation per page) and times `zodedado --json info`, `text --page 500` and `text` of every page (each
# page loaded once), with the peak resident memory of each; then the model's own phases (bench_large).
# Growth should be linear in the page count. Targets: 1,000 pages open in under 30 ms with a peak under
# 3 x file size + 50 MB; 10,000 annotated pages under 10 x the 1,000-page time.
#   ZOD_BIN    the zodedado executable (default: build/bench, else build/release, else build/cli)
#   ZOD_RUNS   runs per measure, the best counts (default 5)
#   ZOD_PAGES  page counts (default "10 100 1000 10000")
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/zodedado_bin.sh"
phases="$(dirname "$bin")/bench_large"
[ -x "$phases" ] || phases="$root/build/bench/bin/bench_large"
runs="${ZOD_RUNS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Best time (ms) and the peak RSS (KB) of that run, over `runs` runs of the command. The time is CPU time
# (perf's task clock, else user + system) unless ZOD_WALL=1: the machines this runs on are shared, and CPU
# time suffers least from that.
cpu_clock=0
perf stat -x, -e task-clock -o /dev/null true >/dev/null 2>&1 && cpu_clock=1
measure() {
  local best="" rss="" t m u s
  for ((i = 0; i < runs; i++)); do
    if [ $cpu_clock = 1 ]; then
      perf stat -x, -e task-clock -o "$work/perf" /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    else
      /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    fi
    read -r t u s m <"$work/time"
    if [ "${ZOD_WALL:-0}" != 1 ]; then
      if [ $cpu_clock = 1 ]; then
        t=$(awk -F, '/task-clock/ { print $1 / 1000 }' "$work/perf")
      else
        t=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
      fi
    fi
    t=$(awk -v t="$t" 'BEGIN { printf "%.0f", t * 1000 }')
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; rss=$m; fi
  done
  echo "$best $rss"
}

printf "%-22s %9s | %9s %9s %7s | %9s | %9s %9s\n" document "file MiB" "info ms" "peak MiB" "limit" "page 500" "all text" "peak MiB"
for pages in ${ZOD_PAGES:-10 100 1000 10000}; do
  for kind in plain annotated; do
    f="$work/$kind-$pages.ofd"
    if [ $kind = annotated ]; then
      python3 "$root/bench/ofdcore/make_large.py" "$pages" "$f" --annotations
    else
      python3 "$root/bench/ofdcore/make_large.py" "$pages" "$f"
    fi
    size=$(stat -c %s "$f")
    read -r info_ms info_kb < <(measure "$bin" --json info "$f")
    page=$((pages < 500 ? pages : 500))
    read -r page_ms _ < <(measure "$bin" text --page "$page" "$f")
    read -r all_ms all_kb < <(measure "$bin" text "$f")
    limit=$(awk -v s="$size" -v k="$info_kb" 'BEGIN { print (k * 1024 < 3 * s + 50 * 1048576) ? "ok" : "OVER" }')
    printf "%-22s %9.1f | %9s %9.1f %7s | %9s | %9s %9.1f\n" "$kind $pages" "$(awk -v s="$size" 'BEGIN { print s / 1048576 }')" \
      "$info_ms" "$(awk -v k="$info_kb" 'BEGIN { print k / 1024 }')" "$limit" "$page_ms" "$all_ms" \
      "$(awk -v k="$all_kb" 'BEGIN { print k / 1024 }')"
    [ -x "$phases" ] && "$phases" "$f" "$runs" >>"$work/phases.txt"
  done
done
if [ -f "$work/phases.txt" ]; then
  echo "model phases (best of $runs, ms): open, every page's size, every page's annotations, every page parsed"
  sed "s|$work/||" "$work/phases.txt"
fi
