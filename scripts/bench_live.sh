#!/usr/bin/env bash
# Builds and runs the live benchmarks (bench/bench_live.cpp: the recorder imitation's eight
# channels of the real song filed by the live window, a master with five slave channels of the
# real song filed by the window with slave channels, and the same files through the batch
# window) against a throwaway MariaDB server, which is stopped whatever the result. One of them:
# scripts/bench_live.sh --benchmark_filter=BM_SalMasterWithFiveSlaves
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "${VIRELLE_BUILD_DIR:-$here/build}" --target recorder_sim
exec "$here/scripts/bench_with_server.sh" bench_live "$@"
