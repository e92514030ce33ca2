#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway MariaDB server on a private socket,
# runs every test (ctest) against it and stops the server, whatever the result.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build="${VIRELLE_BUILD_DIR:-$here/build}"

dbdir=$(mktemp -d /tmp/virelle-testdb.XXXXXX)
cleanup() { "$here/scripts/db.sh" stop "$dbdir" || true; rm -rf "$dbdir"; }
trap cleanup EXIT
"$here/scripts/db.sh" start "$dbdir"

export VIRELLE_DB_SOCKET="$dbdir/mysql.sock"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
