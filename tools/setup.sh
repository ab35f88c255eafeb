#!/usr/bin/env bash
# Installs what the build needs (Debian packages) when it is missing.
# Sourced by ./run and ./test.
set -euo pipefail

VELLUMAR_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  libsqlcipher-dev sqlcipher libssl-dev
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  poppler-utils fonts-liberation
)

vellumar_install_missing() {
  local missing=()
  for p in "${VELLUMAR_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Compiler cache shared by every checkout on the machine: paths below the
# checkout are hashed relative to it, so a fresh clone reuses the objects.
export CCACHE_BASEDIR="${VELLUMAR_ROOT:-$PWD}"
export CCACHE_NOHASHDIR=1

# Configures and builds into the given folder with the given build type.
vellumar_build() {
  local dir="$1" type="$2"; shift 2
  cmake -S "$VELLUMAR_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" -- -j"$(nproc)"
}
