#!/usr/bin/env bash
# Builds and runs the live benchmark (bench/bench_live.cpp: the recorder imitation's eight
# channels of the real song filed by the live window, and the same files through the batch
# window) against a throwaway MariaDB server, which is stopped whatever the result.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VIRELLE_BUILD_DIR:-$here/build}"
cmake --build "$build" --target bench_live recorder_sim

dbdir=$(mktemp -d /tmp/virelle-benchdb.XXXXXX)
cleanup() { "$here/scripts/db.sh" stop "$dbdir" || true; rm -rf "$dbdir"; }
trap cleanup EXIT
"$here/scripts/db.sh" start "$dbdir"

export VIRELLE_DB_SOCKET="$dbdir/mysql.sock"
export QT_QPA_PLATFORM=offscreen
"$build/bench/bench_live" "$@"
