#!/usr/bin/env bash
# Fuzzes the IPX relay's packet handling with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer (clang): ipx_relay_fuzz runs
# the relay's decisions on scripts of datagrams, pings answered and time
# passing, and checks what must hold whatever comes in (ipxrelay/fuzz/harness.h).
#
#   tools/fuzz-ipx-relay.sh [RUNS]    RUNS inputs, 10 million by default
#
# FUZZ_JOBS (default 4) processes share the runs. Every input that fails is
# copied into ipxrelay/fuzz/regressions, which the tests of ./test.sh
# replay; the script then ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-10000000}
jobs=${FUZZ_JOBS:-4}
f=ipx_relay_fuzz
reg=$root/ipxrelay/fuzz/regressions

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOV_SANITIZE=ON -DKOV_TESTS=OFF -DKOV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build build-fuzz --target "$f"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$root/build-fuzz/runs/$f
rm -rf "$work/logs" "$work/findings"
mkdir -p "$work/corpus" "$work/findings" "$work/logs"
# Seeds: the scripts kept before.
cp -n "$reg"/* "$work/corpus/" 2>/dev/null || true
echo "== $f: $runs runs in $jobs processes"
per=$(((runs + jobs - 1) / jobs))
(cd "$work/logs" &&
  "$root/build-fuzz/bin/$f" -runs="$per" -jobs="$jobs" -workers="$jobs" -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" >/dev/null 2>&1) || true
done_runs=$(cat "$work"/logs/fuzz-*.log 2>/dev/null |
  sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
findings=$(find "$work/findings" -type f | wc -l)
echo "   executed $done_runs inputs, $findings findings"
if ((findings)); then
  mkdir -p "$reg"
  cp "$work"/findings/* "$reg/"
  echo "   kept in $reg (see $work/logs)"
  exit 1
elif ((done_runs < runs)); then
  echo "   fewer runs than asked for (see $work/logs)"
  exit 1
fi
