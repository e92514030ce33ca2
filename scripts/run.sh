#!/usr/bin/env bash
# Installs what is missing, builds, starts the private MariaDB server under the data root
# ($BRX_HOME, default ~/brx) when it is not running, and starts Virelle.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
export BRX_HOME="${BRX_HOME:-$HOME/brx}"
# The data root holds the server's socket and the login file: a new one is the owner's only.
if [ ! -d "$BRX_HOME" ]; then
  mkdir -p "$(dirname "$BRX_HOME")"
  mkdir -m 700 "$BRX_HOME"
fi
"$here/scripts/db.sh" start "$BRX_HOME"
exec "${VIRELLE_BUILD_DIR:-$here/build}/src/virelle" "$@"
