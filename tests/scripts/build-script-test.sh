#!/usr/bin/env bash
# build.sh: `build` and `test` configure a tree the same way whatever ran
# before (an `example` first included), and the build and the tests take
# their job count from -j or CMAKE_BUILD_PARALLEL_LEVEL. The configuration is
# CMake's own (in scratch trees); the builds and ctest are stand-ins that
# record how they were called, so nothing is compiled.
#   build-script-test.sh SOURCE_DIR CMAKE
set -euo pipefail
source=$1 real_cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stubs"
export CALLS=$work/calls
# cmake --build records its arguments (and leaves a varnproj that runs, for
# `example`); every other cmake call is CMake itself.
cat > "$work/stubs/cmake" <<STUB
#!/bin/sh
if [ "\$1" = --build ]; then
  echo "cmake \$*" >> "\$CALLS"
  mkdir -p "\$2/bin" && printf '#!/bin/sh\nexit 0\n' > "\$2/bin/varnproj" && chmod +x "\$2/bin/varnproj"
  exit 0
fi
exec "$real_cmake" "\$@"
STUB
printf '#!/bin/sh\necho "ctest $*" >> "$CALLS"\n' > "$work/stubs/ctest"
chmod +x "$work/stubs/cmake" "$work/stubs/ctest"
export PATH=$work/stubs:$PATH
unset CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() {  # run BUILD_DIR ARG...: build.sh quietly, its calls in $CALLS
  : > "$CALLS"
  BUILD_DIR=$1 "$source/build.sh" "${@:2}" > "$work/out" 2>&1 || { cat "$work/out"; fail "build.sh ${*:2}"; }
}
settings() {  # the tree's own settings and build type
  grep -E '^(VARN_BUILD_[A-Z]+|CMAKE_BUILD_TYPE):' "$1/CMakeCache.txt" | sort
}

# The same settings after `build` alone, after `example` then `build`, and
# after `example` then `test`.
run "$work/fresh" build
run "$work/after-example" example
run "$work/after-example" build
run "$work/test-after-example" example
run "$work/test-after-example" test
for tree in after-example test-after-example; do
  if ! diff <(settings "$work/fresh") <(settings "$work/$tree") > "$work/diff"; then
    fail "the settings after example, then build or test ($tree), differ from a fresh build's:"
    cat "$work/diff"
  fi
done

# Job counts: the build's --parallel and the tests' --parallel.
expect_calls() {  # expect_calls WHAT PATTERN...: each pattern is a line of $CALLS
  local what=$1
  shift
  for pattern in "$@"; do
    grep -qx -- "$pattern" "$CALLS" || { fail "$what: no call [$pattern] in:"; cat "$CALLS"; }
  done
}
tree=$work/fresh
run "$tree" -j 3 build
expect_calls "-j 3 build" "cmake --build $tree --parallel 3"
run "$tree" test -j5
expect_calls "test -j5" "cmake --build $tree --parallel 5" "ctest --test-dir $tree --output-on-failure --parallel 5"
CMAKE_BUILD_PARALLEL_LEVEL=2 run "$tree" test
expect_calls "CMAKE_BUILD_PARALLEL_LEVEL=2 test" "cmake --build $tree --parallel 2" \
  "ctest --test-dir $tree --output-on-failure --parallel 2"
CMAKE_BUILD_PARALLEL_LEVEL=2 run "$tree" --jobs 4 example
expect_calls "CMAKE_BUILD_PARALLEL_LEVEL=2 --jobs 4 example" \
  "cmake --build $tree --parallel 4 --target varnproj PolarStereographic"
for bad in "-j 0" "-j x" "-j"; do
  # shellcheck disable=SC2086
  if BUILD_DIR=$tree "$source/build.sh" $bad build > "$work/out" 2>&1; then fail "build.sh $bad build succeeded"; fi
done
grep -q 'build.sh: -j \[x\] is not a positive whole number' <(BUILD_DIR=$tree "$source/build.sh" -j x build 2>&1) ||
  fail "-j x: no message naming it"

[ "$failures" -eq 0 ] && echo "build.sh: same settings whatever ran first; job counts honoured"
exit $((failures > 0))
