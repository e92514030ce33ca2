#!/usr/bin/env bash
# Builds and runs the live benchmark (bench/bench_live.cpp: the recorder imitation's eight
# channels of the real song filed by the live window, and the same files through the batch
# window) against a throwaway MariaDB server, which is stopped whatever the result.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "${VIRELLE_BUILD_DIR:-$here/build}" --target recorder_sim
exec "$here/scripts/bench_with_server.sh" bench_live "$@"
