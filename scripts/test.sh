#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway MariaDB server on a private socket,
# runs every test (ctest) against it and stops the server, whatever the result.
#
#   ./scripts/test.sh              the plain (Release) build in build/
#   ./scripts/test.sh --sanitize   a build of its own in build-sanitize/ with AddressSanitizer and
#                                  UndefinedBehaviorSanitizer; any report fails the test that made it
# Further arguments go to ctest (for example -R Similarity).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

sanitize=0
if [ "${1:-}" = "--sanitize" ]; then sanitize=1; shift; fi

if [ "$sanitize" = 1 ]; then
  export VIRELLE_BUILD_DIR="${VIRELLE_BUILD_DIR:-$here/build-sanitize}"
  export VIRELLE_BUILD_TYPE=RelWithDebInfo
  export VIRELLE_SANITIZE=1
  # halt_on_error and a non-zero exit turn every report into a failed test. Leaks are not
  # reported: the system's graphics and font libraries keep caches for the life of the process.
  export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=0:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=0:check_initialization_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=87"
fi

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
