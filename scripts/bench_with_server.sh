#!/usr/bin/env bash
# Builds the benchmark program named first (build/bench/<name>) and runs it, with the remaining
# arguments, against a throwaway MariaDB server, which is stopped whatever the result.
set -euo pipefail
name=$1
shift
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VIRELLE_BUILD_DIR:-$here/build}"
cmake --build "$build" --target "$name"

dbdir=$(mktemp -d /tmp/virelle-benchdb.XXXXXX)
cleanup() { "$here/scripts/db.sh" stop "$dbdir" || true; rm -rf "$dbdir"; }
trap cleanup EXIT
"$here/scripts/db.sh" start "$dbdir"

export VIRELLE_DB_SOCKET="$dbdir/mysql.sock"
export QT_QPA_PLATFORM=offscreen
"$build/bench/$name" "$@"
