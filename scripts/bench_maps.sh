#!/usr/bin/env bash
# Builds and runs the feature-map benchmark (bench/bench_maps.cpp: frames per second of the 2-D
# and 3-D movies of a 100 000-row syllable table) against a throwaway MariaDB server, which is
# stopped whatever the result.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VIRELLE_BUILD_DIR:-$here/build}"
cmake --build "$build" --target bench_maps

dbdir=$(mktemp -d /tmp/virelle-benchdb.XXXXXX)
cleanup() { "$here/scripts/db.sh" stop "$dbdir" || true; rm -rf "$dbdir"; }
trap cleanup EXIT
"$here/scripts/db.sh" start "$dbdir"

export VIRELLE_DB_SOCKET="$dbdir/mysql.sock"
export QT_QPA_PLATFORM=offscreen
"$build/bench/bench_maps" "$@"
