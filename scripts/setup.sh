#!/usr/bin/env bash
# Installs what is missing (Debian 12 packages) and builds Virelle (CMake, Release) into build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev libqt6sql6-mysql qt6-multimedia-dev qt6-charts-dev
  libfftw3-dev libxlsxwriter-dev zlib1g-dev
  mariadb-server mariadb-client libmariadb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  unzip xdg-utils
  dbus-daemon dbus-session-bus-common
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="${VIRELLE_BUILD_DIR:-$here/build}"
extra=()
# The test command's --sanitize run: AddressSanitizer and UndefinedBehaviorSanitizer.
if [ "${VIRELLE_SANITIZE:-0}" = 1 ]; then extra+=(-DVIRELLE_SANITIZE=ON); fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VIRELLE_BUILD_TYPE:-Release}" "${extra[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
