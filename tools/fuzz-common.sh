# Shared by the tools/fuzz-*.sh scripts (sourced, not run): builds the
# fuzzers with clang under AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/, and runs one of them, counting its inputs and keeping what
# failed. Expects $root (the source tree) to be set.

# fuzz_build [CMAKE_ARGS...] -- TARGET...
fuzz_build() {
  local args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    args+=("$1")
    shift
  done
  shift
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_SANITIZE=ON -DKOV_TESTS=OFF -DKOV_FUZZ=ON \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
    "${args[@]}" >/dev/null
  cmake --build "$root/build-fuzz" --target "$@"
}

# fuzz_run FUZZER RUNS JOBS REGRESSIONS [FUZZER_FLAGS...]
# Seeds the corpus with REGRESSIONS (and whatever the caller put in
# build-fuzz/runs/FUZZER/corpus), shares RUNS among JOBS processes, and
# copies every input that failed into REGRESSIONS. Status 1 when something
# failed or fewer inputs ran than asked for.
fuzz_run() {
  local f=$1 runs=$2 jobs=$3 reg=$4
  shift 4
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  local work=$root/build-fuzz/runs/$f
  rm -rf "$work/logs" "$work/findings"
  mkdir -p "$work/corpus" "$work/findings" "$work/logs"
  cp -n "$reg"/* "$work/corpus/" 2>/dev/null || true
  echo "== $f: $runs runs in $jobs processes"
  local per=$(((runs + jobs - 1) / jobs))
  (cd "$work/logs" &&
    "$root/build-fuzz/bin/$f" -runs="$per" -jobs="$jobs" -workers="$jobs" "$@" \
      -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" >/dev/null 2>&1) || true
  local done_runs findings
  done_runs=$(cat "$work"/logs/fuzz-*.log 2>/dev/null |
    sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
  findings=$(find "$work/findings" -type f | wc -l)
  echo "   executed $done_runs inputs, $findings findings"
  if ((findings)); then
    mkdir -p "$reg"
    cp "$work"/findings/* "$reg/"
    echo "   kept in $reg (see $work/logs)"
    return 1
  elif ((done_runs < runs)); then
    echo "   fewer runs than asked for (see $work/logs)"
    return 1
  fi
}
