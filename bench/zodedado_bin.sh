# Sourced by the benchmark scripts (with $root set to the project folder): sets $bin to the zodedado
# executable to measure, ZOD_BIN if set, else the first one built in build/bench, build/release or
# build/cli; stops the script when there is none.
bin="${ZOD_BIN:-}"
if [ -z "$bin" ]; then
  for b in build/bench build/release build/cli; do
    if [ -x "$root/$b/bin/zodedado" ]; then bin="$root/$b/bin/zodedado"; break; fi
  done
fi
[ -n "$bin" ] && [ -x "$bin" ] || {
  echo "bench/$(basename "$(dirname "$0")"): no built zodedado (set ZOD_BIN)" >&2
  exit 1
}
