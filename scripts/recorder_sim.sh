#!/usr/bin/env bash
# Runs the recorder imitation (tools/recorder_sim), building it first when it is missing. It
# writes sound files into the live window's input folders under $BRX_HOME (see --help).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VIRELLE_BUILD_DIR:-$here/build}"
if [ ! -x "$build/tools/recorder_sim/recorder_sim" ]; then
  cmake --build "$build" --target recorder_sim >/dev/null
fi
exec "$build/tools/recorder_sim/recorder_sim" "$@"
