#!/usr/bin/env bash
# Set-up, build and test in one command, for a fresh Debian machine (as root)
# or a machine that already has the packages.
#
#   ./build.sh test      install what is missing, build, run the tests
#   ./build.sh example   install what is missing, build, run varnproj on a bundled example
#   ./build.sh build     install what is missing and build
#   ./build.sh deps P... install the Debian packages P... that are missing
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${BUILD_DIR:-build}
PACKAGES=(cmake ninja-build g++ qt6-base-dev libgtest-dev libbenchmark-dev pkg-config groff-base libsleef-dev librsvg2-bin
  python3-dev pybind11-dev python3-numpy python3-pytest python3-dask python3-distributed
  libgdal-dev gdal-bin python3-gdal python3-pyproj)

install_packages() {  # install_packages [PACKAGE...]: the build's own packages by default
  local wanted=("$@")
  [ ${#wanted[@]} -gt 0 ] || wanted=("${PACKAGES[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "build.sh: missing packages: ${missing[*]} (run as root to install them)" >&2
      exit 1
    fi
    echo "build.sh: installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$BUILD_DIR" --parallel
}

case "${1:-test}" in
  deps)
    shift
    install_packages "$@"
    ;;
  build)
    install_packages
    configure_and_build
    ;;
  test)
    install_packages
    configure_and_build
    ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
    ;;
  example)
    install_packages
    configure_and_build
    "$BUILD_DIR/bin/varnproj" examples/mars-north.map < examples/mars-north.points
    ;;
  *)
    echo "usage: ./build.sh [test|example|build]" >&2
    exit 2
    ;;
esac
