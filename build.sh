#!/usr/bin/env bash
# Set-up, build and test in one command, for a fresh Debian machine (as root)
# or a machine that already has the packages.
#
#   ./build.sh test      install what is missing, build everything, run the tests
#   ./build.sh example   install what the library, plug-in and tool need, build
#                        only them, and run varnproj on the bundled Mars example
#   ./build.sh build     install what is missing and build everything
#   ./build.sh package   install what is missing, build the Debian packages in
#                        build-deb with Debian's compiler and linker flags
#   ./build.sh deps P... install the Debian packages P... that are missing
#
# -j N (--jobs N) before or after the command runs at most N jobs at once in
# the build and the tests; without it the build takes CMAKE_BUILD_PARALLEL_LEVEL
# and the tests CTEST_PARALLEL_LEVEL, then CMAKE_BUILD_PARALLEL_LEVEL, when
# set, else one job per core. BUILD_DIR (default build) and DEB_BUILD_DIR
# (default build-deb) name the build trees.
#
# `build` and `test` configure the tree the same way whatever configured it
# before (an earlier `example` included): tests, benchmarks and, since the
# script installs what it needs, the Python package.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  echo "usage: ./build.sh [-j N] [test|example|build|package|deps PACKAGE...]" >&2
  exit 2
}

BUILD_DIR=${BUILD_DIR:-build}
DEB_BUILD_DIR=${DEB_BUILD_DIR:-build-deb}
# What the library, the plug-in and the programs need to build; then everything else.
EXAMPLE_PACKAGES=(cmake ninja-build g++ qt6-base-dev pkg-config libsleef-dev libgdal-dev libproj-dev libdragonbox-dev)
PACKAGES=(cmake ninja-build g++ qt6-base-dev libgtest-dev libbenchmark-dev pkg-config groff-base libsleef-dev librsvg2-bin
  python3-dev pybind11-dev python3-numpy python3-pytest python3-dask python3-distributed python3-xarray python3-zarr python3-rioxarray
  black python3-flake8
  libgdal-dev gdal-bin python3-gdal python3-pyproj libproj-dev python3-rasterio libdragonbox-dev)
# Test dependencies: PROJ's programs and pyproj check varnproj's PROJ string, WKT and factors.
PACKAGES+=(proj-bin python3 python3-pyproj)
# What building the Debian packages needs besides.
PACKAGE_PACKAGES=(dpkg-dev fakeroot file)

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

# A job count: a positive whole number.
check_jobs() {  # check_jobs WHERE VALUE
  [[ $2 =~ ^[1-9][0-9]*$ ]] || { echo "build.sh: $1 [$2] is not a positive whole number" >&2; exit 2; }
}

# The whole tree, with the same settings whatever configured it before:
# -UVARN_BUILD_PYTHON gives the Python package its default again (on where
# its packages are installed), whatever an earlier `example` left cached.
configure_and_build() {
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARN_BUILD_TESTS=ON -DVARN_BUILD_BENCH=ON -UVARN_BUILD_PYTHON
  cmake --build "$BUILD_DIR" "${BUILD_PARALLEL[@]}"
}

# The Debian packages, from a tree configured for /usr (the library directory
# is then Debian's) with Debian's compiler and linker flags and every
# hardening feature (dpkg-buildflags); the .deb files end in $DEB_BUILD_DIR.
build_packages() {
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  local cxxflags ldflags
  cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  cmake -S . -B "$DEB_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DVARN_BUILD_TESTS=OFF -DVARN_BUILD_BENCH=OFF -UVARN_BUILD_PYTHON \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags"
  cmake --build "$DEB_BUILD_DIR" "${BUILD_PARALLEL[@]}"
  rm -f "$DEB_BUILD_DIR"/*.deb
  (cd "$DEB_BUILD_DIR" && cpack)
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
    cmake --build "$BUILD_DIR" "${BUILD_PARALLEL[@]}" --target varnproj PolarStereographic
  } > "$log" 2>&1 || { cat "$log" >&2; echo "build.sh: the build failed (log: $log)" >&2; exit 1; }
}

# -j N anywhere before or after the command (none after deps' packages).
JOBS=""
ARGS=()
while [ $# -gt 0 ]; do
  case $1 in
    -j | --jobs)
      [ $# -ge 2 ] || usage
      JOBS=$2
      shift 2
      ;;
    -j* | --jobs=*)
      JOBS=${1#--jobs=}
      JOBS=${JOBS#-j}
      shift
      ;;
    -*) usage ;;
    *)
      ARGS+=("$1")
      shift
      ;;
  esac
done
set -- "${ARGS[@]+"${ARGS[@]}"}"
BUILD_JOBS=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-}}
TEST_JOBS=${JOBS:-${CTEST_PARALLEL_LEVEL:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}}
[ -z "$JOBS" ] || check_jobs "-j" "$JOBS"
[ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || check_jobs CMAKE_BUILD_PARALLEL_LEVEL "$CMAKE_BUILD_PARALLEL_LEVEL"
[ -z "${CTEST_PARALLEL_LEVEL:-}" ] || check_jobs CTEST_PARALLEL_LEVEL "$CTEST_PARALLEL_LEVEL"
# With no count, the build tool's own default (one job per core and two).
BUILD_PARALLEL=(--parallel ${BUILD_JOBS:+"$BUILD_JOBS"})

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
    ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$TEST_JOBS"
    ;;
  package)
    install_packages "${PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    build_packages
    ;;
  example)
    install_packages "${EXAMPLE_PACKAGES[@]}"
    build_example
    "$BUILD_DIR/bin/varnproj" examples/mars-north.map < examples/mars-north.points
    ;;
  *) usage ;;
esac
