#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*.cpp) with clang, ASan and UBSan, makes
# their seed corpora with the project's own builders, runs every target for a
# bounded time and reports executions and findings.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   space-separated subset of targets (default: all)
#   FUZZ_PARALLEL  1 (default): all targets at once, one process each; 0: one after another
#   FUZZ_BUILD     build folder (default build-fuzz)
#   FUZZ_FORK      N > 0: each target runs N processes in libFuzzer's fork mode,
#                  sharing one corpus (for the slow targets); executions are summed
#   FUZZ_WORKERS   N > 1: each target runs N independent processes on one corpus instead, each
#                  taking up what the others add (1.3 to 1.7 times fork mode's executions a process
#                  for the slow targets here); executions are the sum of their final counts
#
# A target may have fuzz/NAME.options: extra libFuzzer flags on one line.
# The corpus of each target grows in $FUZZ_BUILD/corpus/NAME across runs;
# crashes, leaks, timeouts and out-of-memory inputs land in $FUZZ_BUILD/findings/NAME.
# Exit status 1 when a target found something or failed to run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
parallel=${FUZZ_PARALLEL:-1}
fork=${FUZZ_FORK:-0}
workers=${FUZZ_WORKERS:-1}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (scripts/bootstrap.sh installs clang)" >&2
  exit 1
fi

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLO_FUZZ=ON -DQUILLO_SANITIZE=ON -DQUILLO_GUI=OFF -DQUILLO_BENCH=OFF >/dev/null
fi

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for src in fuzz/*.cpp; do
    [ -e "$src" ] || continue
    targets+=("$(basename "$src" .cpp)")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in fuzz/" >&2
  exit 1
fi

# Re-run cmake so that targets added since the last configure are known.
cmake "$build" >/dev/null
cmake --build "$build" --target "${targets[@]}"

run_one() {
  local t=$1
  local corpus="$build/corpus/$t" seeds="$build/seeds/$t" findings="$build/findings/$t"
  local log="$build/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$build/logs"
  rm -rf "$seeds" && mkdir -p "$seeds"
  QUILLO_FUZZ_SEEDS="$seeds" "$build/$t" >/dev/null 2>&1 || true
  local opts=()
  if [ -f "fuzz/$t.options" ]; then read -r -a opts <"fuzz/$t.options"; fi
  if [ "$fork" -gt 0 ]; then opts+=("-fork=$fork"); fi
  # Findings: crash-, leak-, timeout- and oom- inputs. A slow-unit- input (over 10 s
  # without reaching the time-out, e.g. while the machine stalled) is listed apart.
  local before slowBefore
  before=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  slowBefore=$(find "$findings" -type f -name 'slow-unit-*' | wc -l)
  # -timeout: an input taking longer than 10 s counts as a hang.
  if [ "$workers" -gt 1 ]; then
    local i pids=()
    for i in $(seq 1 "$workers"); do
      "$build/$t" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${opts[@]}" >"$log.$i" 2>&1 &
      pids+=($!)
    done
    wait "${pids[@]}" || true
    # One log with the summed final stats, followed by every process's own.
    local execs=0 e
    for i in $(seq 1 "$workers"); do
      e=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log.$i" | tail -1)
      execs=$((execs + ${e:-0}))
    done
    {
      echo "stat::number_of_executed_units: $execs"
      echo "stat::average_exec_per_sec:     $((execs / seconds))"
      for i in $(seq 1 "$workers"); do echo "== process $i"; cat "$log.$i"; rm -f "$log.$i"; done
    } >"$log"
  else
    "$build/$t" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "${opts[@]}" >"$log" 2>&1 || true
  fi
  local after
  after=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  echo $((after - before)) >"$build/logs/$t.new"
  echo $(($(find "$findings" -type f -name 'slow-unit-*' | wc -l) - slowBefore)) >"$build/logs/$t.slow"
}

echo "fuzz: ${#targets[@]} target(s), ${seconds} s each"
if [ "$parallel" = 1 ]; then
  for t in "${targets[@]}"; do run_one "$t" & done
  wait
else
  for t in "${targets[@]}"; do run_one "$t"; done
fi

# A target that crashed could not remove its scratch files.
for f in /dev/shm/quillo-fuzz-* /tmp/quillo-fuzz-*; do
  [ -e "$f" ] || continue
  pid=${f##*-}
  kill -0 "$pid" 2>/dev/null || rm -f "$f"
done

status=0
printf '%-28s %14s %10s %8s %9s %6s\n' target executions exec/s corpus findings slow
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | head -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | head -1)
  if [ -z "$execs" ]; then
    # Fork mode prints no final stats: its last "#N: ... exec/s R ..." line holds the
    # executions of all its processes.
    execs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
    rate=$(sed -n 's/^#[0-9]*: cov:.* exec\/s \([0-9]*\) .*/\1/p' "$log" | tail -1)
  fi
  corpus=$(find "$build/corpus/$t" -type f | wc -l)
  new=$(cat "$build/logs/$t.new" 2>/dev/null || echo "?")
  slow=$(cat "$build/logs/$t.slow" 2>/dev/null || echo 0)
  if [ -z "$execs" ]; then
    execs="-"; rate="-"; status=1
    [ "$new" != 0 ] || new="run failed (see $log)"
  elif [ "$new" != 0 ]; then
    status=1
  fi
  printf '%-28s %14s %10s %8s %9s %6s\n' "$t" "$execs" "$rate" "$corpus" "$new" "$slow"
done
if [ $status -ne 0 ]; then
  echo "fuzz: findings are in $build/findings/; reproduce one with: $build/TARGET FILE" >&2
fi
exit $status
