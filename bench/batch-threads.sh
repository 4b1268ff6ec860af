#!/usr/bin/env bash
# Batch calls over the host's thread pool against the machine's ceiling:
# for each point count, direction and N, the pool's best points/s over the
# best points/s of N single-thread copies run side by side, the two
# measured in turn (bench/BatchThreadsBench.cpp); "first call" is the
# pool's best over calls made after its threads sat idle; the best of the
# repetitions on each side.
#   bench/batch-threads.sh [BUILD_DIR] [REPETITIONS] [CPUS]
# CPUS: a taskset list (default 0-6: seven cores); on a machine whose other
# cores are busy, give cores kept quiet for the bench.
set -euo pipefail
BUILD=${1:-build}
REPS=${2:-3}
CPUS=${3:-0-6}
# The state of the cores: busy and stolen time (the time a virtual machine's
# host ran other work on them, /proc/stat's steal) on CPUS over the run.
cores_ticks() {
  awk -v list="$CPUS" '
    BEGIN {
      n = split(list, part, ",")
      for (i = 1; i <= n; ++i) {
        m = split(part[i], r, "-")
        for (c = r[1]; c <= (m > 1 ? r[2] : r[1]); ++c) want["cpu" c] = 1
      }
    }
    $1 in want { busy += $2 + $3 + $4; steal += $9 }
    END { print busy + 0, steal + 0 }' /proc/stat
}
read -r BUSY0 STEAL0 < <(cores_ticks)
LOAD0=$(cut -d' ' -f1-3 /proc/loadavg)
state() {
  local busy1 steal1
  read -r busy1 steal1 < <(cores_ticks)
  echo
  echo "load average before: $LOAD0; after: $(cut -d' ' -f1-3 /proc/loadavg)"
  awk -v b=$((busy1 - BUSY0)) -v s=$((steal1 - STEAL0)) -v c="$CPUS" 'BEGIN {
    printf "cores %s: time taken by the host (steal) %.0f%% of their busy time\n", c,
      (b + s > 0 ? 100 * s / (b + s) : 0) }'
}
trap state EXIT
echo "| points | direction | N | pool / ceiling | first call / ceiling | pool / one thread | ceiling / one thread |"
echo "|---|---|---|---|---|---|---|"
taskset -c "$CPUS" "$BUILD/bin/batch_threads_bench" --benchmark_repetitions="$REPS" \
  --benchmark_format=csv 2>/dev/null |
  awk -F, '
    NR == 1 || /^name,/ {
      for (i = 1; i <= NF; ++i) { h = $i; gsub(/"/, "", h); column[h] = i }
      next
    }
    /^"?SideBySide\// {
      name = $1; gsub(/"/, "", name)
      if (name ~ /_(mean|median|stddev|cv)$/) next
      split(name, p, "/"); key = p[2] "/" p[4] "/" p[3]
      pool = $column["pool_rate"] + 0; ceiling = $column["ceiling_rate"] + 0
      first = $column["pool_first_rate"] + 0
      if (pool > best["pool", key]) best["pool", key] = pool
      if (first > best["first", key]) best["first", key] = first
      if (ceiling > best["ceiling", key]) best["ceiling", key] = ceiling
      keys[key] = 1
    }
    END {
      for (key in keys) {
        split(key, k, "/")
        one = best["pool", k[1] "/" k[2] "/1"]
        printf "| %s | %s | %s | %.2f | %.2f | %.2f | %.2f |\n", k[1], k[2] == 0 ? "forward, Earth" : "inverse, Mars",
          k[3], best["pool", key] / best["ceiling", key], best["first", key] / best["ceiling", key],
          best["pool", key] / one, best["ceiling", key] / one
      }
    }' | sort -t'|' -k2,2n -k3,3 -k4,4n
