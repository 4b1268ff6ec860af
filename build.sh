#!/usr/bin/env bash
# Set-up, build and test in one command, for a fresh Debian machine (as root)
# or a machine that already has the packages.
#
#   ./build.sh test      install what is missing, build everything, run the tests
#   ./build.sh example   install what the library, plug-in and tool need, build
#                        only them, and run varnproj on the bundled Mars example
#   ./build.sh build     install what is missing and build everything
#   ./build.sh deps P... install the Debian packages P... that are missing
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${BUILD_DIR:-build}
# What the library, the plug-in and the programs need to build; then everything else.
EXAMPLE_PACKAGES=(cmake ninja-build g++ qt6-base-dev pkg-config libsleef-dev libgdal-dev)
PACKAGES=(cmake ninja-build g++ qt6-base-dev libgtest-dev libbenchmark-dev pkg-config groff-base libsleef-dev librsvg2-bin
  python3-dev pybind11-dev python3-numpy python3-pytest python3-dask python3-distributed
  libgdal-dev gdal-bin python3-gdal python3-pyproj)
# Test dependencies: PROJ's programs and pyproj check varnproj's PROJ string, WKT and factors.
PACKAGES+=(proj-bin python3 python3-pyproj)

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
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARN_BUILD_TESTS=ON -DVARN_BUILD_BENCH=ON
  cmake --build "$BUILD_DIR" --parallel
}

# The example's build: a new tree leaves the tests and benchmarks out (an
# existing one keeps its settings); only the tool and the plug-in are built.
# The build's output goes to a log, shown when it fails.
build_example() {
  local log=$BUILD_DIR.example.log
  {
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
      cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVARN_BUILD_TESTS=OFF -DVARN_BUILD_BENCH=OFF -DVARN_BUILD_PYTHON=OFF
    fi
    cmake --build "$BUILD_DIR" --parallel --target varnproj PolarStereographic
  } > "$log" 2>&1 || { cat "$log" >&2; echo "build.sh: the build failed (log: $log)" >&2; exit 1; }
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
    install_packages "${EXAMPLE_PACKAGES[@]}"
    build_example
    "$BUILD_DIR/bin/varnproj" examples/mars-north.map < examples/mars-north.points
    ;;
  *)
    echo "usage: ./build.sh [test|example|build|deps PACKAGE...]" >&2
    exit 2
    ;;
esac
