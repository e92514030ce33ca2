#!/usr/bin/env bash
# Builds and runs the period and feature-space benchmark (bench/bench_period.cpp: the mean
# distance of a 60 s interval beside one summing pass, and a 60 000-point 3-D path beside a 2-D
# polyline). It needs no database server.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VIRELLE_BUILD_DIR:-$here/build}"
cmake --build "$build" --target bench_period
export QT_QPA_PLATFORM=offscreen
"$build/bench/bench_period" "$@"
