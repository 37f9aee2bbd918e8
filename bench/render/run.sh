#!/usr/bin/env bash
# One fresh process per shared sample: cold (first render of the document) and warm pages per second at
# 150 dpi, and the process's peak memory. Needs the benchmark build (scripts/bench makes it).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$root/build/bench/bin/bench_render"
[ -x "$bin" ] || { echo "no $bin: run scripts/bench" >&2; exit 1; }
printf '%-44s %5s %10s %10s %10s\n' file pages cold_p/s warm_p/s peak_MB
for f in "$root"/../shared/samples/ofd/*.ofd; do
  line=$("$bin" --file "$f" --repeat 3 || true)
  [ -n "$line" ] || continue
  python3 -c 'import json,sys; d=json.loads(sys.argv[1]); print("%-44s %5d %10.1f %10.1f %10.1f" % (d["file"][:44], d["pages"], d["cold_pages_per_second"], d["warm_pages_per_second"], d["peak_rss_kb"]/1024))' "$line"
done
