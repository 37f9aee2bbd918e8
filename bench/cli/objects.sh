#!/usr/bin/env bash
# Page-object JSON under load: a page of N small text objects (make_dense_page.py), `zodedado objects`
# against `zodedado text` of the same page (which loads and parses it the same way but prints no JSON).
# Prints the peak resident memory of each and the difference per object: what printing the objects as
# JSON costs beyond the page itself (aim: well under 1 KB an object).
#   ZOD_BIN      the zodedado executable (default: build/bench, else build/release, else build/cli)
#   ZOD_OBJECTS  object counts (default "10000 100000")
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/zodedado_bin.sh"
[ -x /usr/bin/time ] || { echo "bench/cli: /usr/bin/time is missing, objects memory skipped"; exit 0; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Peak RSS (KB) and wall seconds of one run.
peak() {
  /usr/bin/time -f "%M %e" -o "$work/time" "$@" >/dev/null 2>&1
  cat "$work/time"
}

printf "%10s %14s %14s %12s %10s\n" objects "objects (KB)" "text (KB)" "B/object" "objects s"
for n in ${ZOD_OBJECTS:-10000 100000}; do
  python3 "$root/bench/cli/make_dense_page.py" "$n" "$work/page.ofd"
  read -r kb_objects s_objects < <(peak "$bin" objects "$work/page.ofd" --page 1)
  read -r kb_text _ < <(peak "$bin" text "$work/page.ofd")
  awk -v n="$n" -v o="$kb_objects" -v t="$kb_text" -v s="$s_objects" \
    'BEGIN { printf "%10d %14d %14d %12.0f %10.2f\n", n, o, t, (o - t) * 1024 / n, s }'
done
