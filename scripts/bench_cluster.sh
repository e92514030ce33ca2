#!/usr/bin/env bash
# Builds and runs the clustering benchmark (bench/bench_cluster.cpp: Analyze of 19 000 syllables
# made of a batch of the real recordings) against a throwaway MariaDB server, which is stopped
# whatever the result.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VIRELLE_BUILD_DIR:-$here/build}"
cmake --build "$build" --target bench_cluster

dbdir=$(mktemp -d /tmp/virelle-benchdb.XXXXXX)
cleanup() { "$here/scripts/db.sh" stop "$dbdir" || true; rm -rf "$dbdir"; }
trap cleanup EXIT
"$here/scripts/db.sh" start "$dbdir"

export VIRELLE_DB_SOCKET="$dbdir/mysql.sock"
export QT_QPA_PLATFORM=offscreen
"$build/bench/bench_cluster" "$@"
