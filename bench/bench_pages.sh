#!/usr/bin/env bash
# The notes page (bench_notes_page) and the dashboard, board and calendar (bench_overview_page) at several
# sizes, each size in a process of its own (memory freed by one size is not reused by the next), in a real
# window under Xvfb, with the load average before and after each run.
#   bench/bench_pages.sh [BUILD_DIR] [benchmark options...]
#   BENCH_SIZES="2000 20000 100000" (default) chooses the sizes, BENCH_PAGES="bench_notes_page bench_overview_page"
#   (default) the programs; e.g. BENCH_SIZES=100000 bench/bench_pages.sh build/bench --benchmark_filter=Scroll
# scripts/bench bench_pages builds the release build first and runs this.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/bench}"
shift $(( $# > 0 ? 1 : 0 ))
sizes="${BENCH_SIZES:-2000 20000 100000}"
programs="${BENCH_PAGES:-bench_notes_page bench_overview_page}"
for p in $programs; do
  [ -x "$build/bench/$p" ] || { echo "missing $build/bench/$p (cmake --build $build --target $p)" >&2; exit 1; }
done
for n in $sizes; do
  for p in $programs; do
    echo "== $p, $n notes; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    # The platform is Xvfb's (scripts/bench sets offscreen for the others).
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
      "$build/bench/$p" --notes="$n" --benchmark_counters_tabular=true "$@"
    echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  done
done
