#!/usr/bin/env bash
# Hardening jobs: sanitizers, threads, leaks, fuzzing and static analysis.
# Each job builds in its own directory. Usage:
#   .ci/hardening.sh [asan|tsan|valgrind|fuzz|tidy|format|python|all]   (default all)
# FUZZ_SECONDS sets each fuzz target's run (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
SOURCES_CHECKED=(host plugin tools python/src)

need() { ./build.sh deps "$@"; }

configure() {  # configure DIR [cmake args...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DVARN_BUILD_BENCH=OFF "$@" > "$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
}

job_asan() {
  echo "== AddressSanitizer and UndefinedBehaviorSanitizer: the whole test suite"
  configure build-asan -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS=-O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  cmake --build build-asan --parallel "$JOBS"
  ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --parallel "$JOBS"
}

job_tsan() {
  echo "== ThreadSanitizer: threads making, using and failing objects through the loader, sharing one in batch calls"
  configure build-tsan -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS=-O1 -fsanitize=thread -fno-omit-frame-pointer"
  cmake --build build-tsan --parallel "$JOBS" --target thread_tests loader_tests batch_tests PolarStereographic NoEntry varnproj
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/bin/thread_tests
  TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/loader_tests --gtest_filter='*Thread*'
  # Threads sharing one object in the batch calls, on each of their paths.
  for simd in "" avx2 0; do
    VARN_SIMD=$simd TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/batch_tests --gtest_filter='*Thread*'
  done
  # varnproj -j: blocks converted on worker threads, written in order; enough
  # lines for many blocks, bad lines among them; the same output as one thread.
  local points=build-tsan/points.txt
  awk 'BEGIN { for (i = 0; i < 300000; i++) printf "%.6f %.6f p%d\n", 60 + (i % 3000) / 100, (i * 7) % 360, i;
               print "bad line"; print "-91 0" }' > "$points"
  build-tsan/bin/varnproj -j 1 examples/mars-north.map "$points" > build-tsan/one.txt 2> /dev/null || true
  TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/varnproj -j 4 examples/mars-north.map "$points" \
    > build-tsan/four.txt 2> build-tsan/four.err || [ $? -eq 1 ]
  cmp build-tsan/one.txt build-tsan/four.txt
  TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/varnproj -j 3 examples/mars-north.map < build-tsan/one.txt \
    -I > /dev/null 2>> build-tsan/four.err || [ $? -eq 1 ]
  # Output far longer than the input: blocks written in pieces, each piece
  # handed back to the workers.
  local wide
  wide=$(head -c 60000 /dev/zero | tr '\0' e)
  awk 'BEGIN { for (i = 0; i < 100; i++) print "x\n-70 10" }' > build-tsan/wide.txt
  build-tsan/bin/varnproj -j 1 -S -e "$wide" examples/mars-north.map build-tsan/wide.txt \
    > build-tsan/wide-one.txt 2> /dev/null || [ $? -eq 1 ]
  TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/varnproj -j 4 -S -e "$wide" examples/mars-north.map \
    build-tsan/wide.txt > build-tsan/wide-four.txt 2>> build-tsan/four.err || [ $? -eq 1 ]
  cmp build-tsan/wide-one.txt build-tsan/wide-four.txt
  ! grep -q ThreadSanitizer build-tsan/four.err
  echo "varnproj -j: same output as one thread, no race"
}

job_valgrind() {
  echo "== valgrind memcheck: the tool's end-to-end tests, the plug-in loaded"
  need valgrind
  # The ordinary build serves (the README's test command has made it).
  [ -f build/CMakeCache.txt ] || configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build --parallel "$JOBS" --target tool_tests varnproj PolarStereographic
  # Shards of the suite side by side: each case runs the tool under valgrind.
  export VARN_TOOL_WRAPPER="valgrind -q --suppressions=$(pwd)/.ci/valgrind.supp --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect"
  local shards=$((JOBS < 8 ? JOBS : 8))
  seq 0 $((shards - 1)) | xargs -P "$shards" -I{} env GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX={} \
    sh -c 'build/bin/tool_tests > build/valgrind-shard-{}.log 2>&1 || { cat build/valgrind-shard-{}.log; exit 1; }'
  echo "tool_tests under valgrind: $shards shards passed"
}

job_fuzz() {
  echo "== libFuzzer under ASan and UBSan, ${FUZZ_SECONDS}s a target"
  need clang libclang-rt-14-dev
  configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVARN_BUILD_FUZZ=ON -DVARN_BUILD_TESTS=OFF -DVARN_LINK_NO_UNDEFINED=OFF \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
  cmake --build build-fuzz --parallel "$JOBS"
  # The targets run side by side; the per-input time limit (-timeout) turns a
  # hang or a blow-up into a fault. Tool runs the whole program on large
  # keyword groups, and CrsText hands text to PROJ, which searches its
  # database for a name it does not know (2.3 s for "eP3031" under the
  # sanitizers, alone on a core; more on two cores shared by seven targets),
  # so both get a longer limit.
  local failed=0 target
  declare -A pids
  for target in LabelText Projection PointLine Tool OptionText CommandLine CrsText; do
    local corpus artifacts timeout=1
    case $target in Tool | CrsText) timeout=10 ;; esac
    corpus=build-fuzz/corpus-run/$target
    artifacts=build-fuzz/artifacts/$target/
    rm -rf "$corpus"
    mkdir -p "$artifacts" "$corpus"
    cp fuzz/corpus/$target/* "$corpus"/
    build-fuzz/bin/fuzz_$target -max_total_time="$FUZZ_SECONDS" -timeout=$timeout -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" > "build-fuzz/$target.log" 2>&1 &
    pids[$target]=$!
  done
  for target in LabelText Projection PointLine Tool OptionText CommandLine CrsText; do
    if wait "${pids[$target]}"; then
      echo "fuzz_$target: $(grep -o 'number_of_executed_units: [0-9]*' "build-fuzz/$target.log") , no fault"
    else
      echo "fuzz_$target: FAULT (inputs in build-fuzz/artifacts/$target/)"
      tail -40 "build-fuzz/$target.log"
      failed=1
    fi
  done
  return $failed
}

job_tidy() {
  echo "== clang-tidy over ${SOURCES_CHECKED[*]}"
  need clang-tidy
  configure build-tidy -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  # The headers that the build writes (the programs' --help from their manual pages).
  ninja -C build-tidy tools/varnproj/VarnprojHelp.h tools/varnwarp/VarnwarpHelp.h > /dev/null
  run-clang-tidy-14 -p build-tidy -quiet -j "$JOBS" "$(pwd)/($(IFS='|'; echo "${SOURCES_CHECKED[*]}"))/.*\.cpp$"
}

job_format() {
  echo "== clang-format"
  need clang-format
  find host plugin tools tests bench fuzz python -name '*.cpp' -o -name '*.h' | sort |
    xargs clang-format --dry-run --Werror
  echo "formatted"
}

job_python() {
  echo "== Python: black, flake8, mypy, and the stubs against the built module (stubtest)"
  need black python3-flake8 python3-mypy
  local python=/usr/bin/python3 config=python/pyproject.toml
  # The ordinary build's package (the README's test command has made it).
  [ -f build/CMakeCache.txt ] || configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build --parallel "$JOBS" --target varn_python
  python/lint.sh "$python"
  # The built package: the sources with the generated _version.py beside them.
  PYTHONPATH=build/python "$python" -m mypy --config-file "$config" build/python/varn
  PYTHONPATH=build/python "$python" -m mypy.stubtest --mypy-config-file "$config" \
    --allowlist python/stubtest-allowlist.txt varn._varn
  echo "black, flake8, mypy and stubtest: clean"
}

case "${1:-all}" in
  asan) job_asan ;;
  tsan) job_tsan ;;
  valgrind) job_valgrind ;;
  fuzz) job_fuzz ;;
  tidy) job_tidy ;;
  format) job_format ;;
  python) job_python ;;
  all)
    job_format
    job_python
    job_tidy
    job_asan
    job_tsan
    job_valgrind
    job_fuzz
    ;;
  *) echo "usage: .ci/hardening.sh [asan|tsan|valgrind|fuzz|tidy|format|python|all]" >&2; exit 2 ;;
esac
