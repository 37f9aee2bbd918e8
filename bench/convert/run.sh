#!/usr/bin/env bash
# Conversion figures per shared sample, side by side in one run, through the built zodedado command:
# OFD to PDF time and size (and the size ratio to the OFD); our raster render of page 1 at 96 dpi against
# `mutool draw` and `pdftoppm` rendering the PDF we made (time ratios, theirs / ours); PDF to OFD pages per
# second on the PDFs we made; how alike poppler's and mupdf's renders of our PDF are to ours (pixel
# similarity of page 1, see src/cairodev/pixel_similarity.h; needs zod_pixel_similarity, built with
# -DZOD_BUILD_BENCH=ON). Usage: bench/convert/run.sh [BUILD_DIR] (default build/release).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
z="$build/bin/zodedado"
[ -x "$z" ] || { echo "no $z: build first" >&2; exit 1; }
sim="$build/bin/zod_pixel_similarity"
similar() { if [ -x "$sim" ] && [ -f "$1" ] && [ -f "$2" ]; then "$sim" "$1" "$2" || echo -; else echo -; fi; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Processor time (user + system, in ms) of a command, so that figures hold on a machine shared with other
# work; fails when the command fails.
ms() {
  python3 -c 'import resource, subprocess, sys
r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print(int((u.ru_utime + u.ru_stime) * 1000)) if r.returncode == 0 else sys.exit(1)' "$@"
}
printf '%-36s %5s %8s %9s %9s %6s %8s %8s %8s %7s %7s %9s\n' file pages pdf_ms ofd_KB pdf_KB size_x ours_ms mutool_x ppm_x ppm_sim mu_sim \
  pdf2ofd_p/s
total_pages=0
total_ms=0
for f in "$root"/../shared/samples/ofd/*.ofd; do
  name="$(basename "$f" .ofd)"
  pdf="$work/out.pdf"
  t=$(ms "$z" -q convert "$f" "$pdf") || { printf '%-36s failed\n' "${name:0:36}"; continue; }
  pages=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
  ofd_kb=$(( $(stat -c %s "$f") / 1024 ))
  pdf_kb=$(( $(stat -c %s "$pdf") / 1024 ))
  ratio=$(python3 -c "print('%.2f' % ($(stat -c %s "$pdf") / $(stat -c %s "$f")))")
  rm -f "$work"/*.png
  ours=$(ms "$z" -q render "$f" --pages 1 --dpi 96 -o "$work/ours-%d.png" || echo 0)
  mut=$(ms mutool draw -q -r 96 -o "$work/mutool.png" "$pdf" 1 || echo 0)
  ppm=$(ms pdftoppm -r 96 -f 1 -l 1 -png -singlefile "$pdf" "$work/ppm" || echo 0)
  ppm_sim=$(similar "$work/ours-1.png" "$work/ppm.png")
  mu_sim=$(similar "$work/ours-1.png" "$work/mutool.png")
  back=$(ms "$z" -q convert "$pdf" "$work/back.ofd" || echo 0)
  total_pages=$((total_pages + pages))
  total_ms=$((total_ms + back))
  rate=$(python3 -c "print('%.1f' % ($pages * 1000 / max($back, 1)))")
  rx() { python3 -c "print('%.2f' % ($1 / max($2, 1)))"; }
  printf '%-36s %5s %8s %9s %9s %6s %8s %8s %8s %7s %7s %9s\n' "${name:0:36}" "$pages" "$t" "$ofd_kb" "$pdf_kb" \
    "$ratio" "$ours" "$(rx "$mut" "$ours")" "$(rx "$ppm" "$ours")" "$ppm_sim" "$mu_sim" "$rate"
done
echo "PDF to OFD overall: $total_pages pages in $total_ms ms"
echo "(processor times, process start included; mutool_x and ppm_x are their time over ours for page 1 at 96 dpi;"
echo " ppm_sim and mu_sim: pixel similarity of their render of our PDF to our render of the OFD)"
