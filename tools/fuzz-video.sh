#!/usr/bin/env bash
# Fuzzes the picture and text readers of logo and readme with libFuzzer,
# under AddressSanitizer and UndefinedBehaviorSanitizer (clang):
#   pcx_fuzz     the PCX decoder and its palette
#   hold_fuzz    the reader of $1.VOX
#   readme_fuzz  readme run whole on README.VOX, a text and keys
#
#   tools/fuzz-video.sh [RUNS] [FUZZER...]    RUNS per fuzzer, 10 million by default
#
# FUZZ_JOBS (default 4) processes share each fuzzer's runs. Every input
# that fails is copied into the fuzzer's regressions folder, which the tests
# of ./test.sh replay; the script then ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-10000000}
shift || true
fuzzers=("$@")
((${#fuzzers[@]})) || fuzzers=(pcx_fuzz hold_fuzz readme_fuzz)
jobs=${FUZZ_JOBS:-4}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOV_SANITIZE=ON -DKOV_TESTS=OFF -DKOV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build build-fuzz --target "${fuzzers[@]}" logo_picture

regressions() {
  case $1 in
    pcx_fuzz) echo "$root/logo/fuzz/regressions/pcx" ;;
    hold_fuzz) echo "$root/logo/fuzz/regressions/hold" ;;
    readme_fuzz) echo "$root/readme/fuzz/regressions" ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for f in "${fuzzers[@]}"; do
  work=$root/build-fuzz/runs/$f
  rm -rf "$work/logs" "$work/findings"
  mkdir -p "$work/corpus" "$work/findings" "$work/logs"
  reg=$(regressions "$f")
  # Seeds: what failed before, and real pictures for the decoder.
  cp -n "$reg"/* "$work/corpus/" 2>/dev/null || true
  if [ "$f" = pcx_fuzz ]; then
    cp -n logo/tests/data/*.pcx build-fuzz/bin/kovlogo.pcx "$work/corpus/" 2>/dev/null || true
  fi
  max_len=4096
  [ "$f" = pcx_fuzz ] && max_len=140000
  [ "$f" = readme_fuzz ] && max_len=70000
  echo "== $f: $runs runs in $jobs processes"
  per=$(((runs + jobs - 1) / jobs))
  (cd "$work/logs" &&
    "$root/build-fuzz/bin/$f" -runs="$per" -jobs="$jobs" -workers="$jobs" -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" >/dev/null 2>&1) || true
  done_runs=$(cat "$work"/logs/fuzz-*.log 2>/dev/null |
    sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
  findings=$(find "$work/findings" -type f | wc -l)
  echo "   executed $done_runs inputs, $findings findings"
  if ((findings)); then
    failed=1
    mkdir -p "$reg"
    cp "$work"/findings/* "$reg/"
    echo "   kept in $reg (see $work/logs)"
  elif ((done_runs < runs)); then
    failed=1
    echo "   fewer runs than asked for (see $work/logs)"
  fi
done
exit $failed
