#!/usr/bin/env bash
# Fuzzes the relay of a started program's screen with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer (clang): the program's
# output, the terminal's keys and its resizes, interleaved, through the
# relay and two libvterm screens (see platform/fuzz/relay_target.h).
#
#   tools/fuzz-relay.sh [RUNS]    10 million runs by default
#
# FUZZ_JOBS (default 4) processes share the runs. KOV_VTERM_SOURCE may name
# a libvterm source tree (`apt-get source libvterm` unpacks Debian's): it is
# then built with the sanitizers too and used in place of the system's, so
# that a fault inside libvterm is caught where it happens. Every input that
# fails is copied into platform/fuzz/regressions, which the tests of
# ./test.sh replay; the script then ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-10000000}
jobs=${FUZZ_JOBS:-4}

vterm=()
if [ -n "${KOV_VTERM_SOURCE:-}" ]; then
  vterm=("-DKOV_VTERM_SOURCE=$(cd "$KOV_VTERM_SOURCE" && pwd)")
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOV_SANITIZE=ON -DKOV_TESTS=OFF -DKOV_FUZZ=ON "${vterm[@]}" \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build build-fuzz --target relay_fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
reg=$root/platform/fuzz/regressions
work=$root/build-fuzz/runs/relay_fuzz
rm -rf "$work/logs" "$work/findings"
mkdir -p "$work/corpus" "$work/findings" "$work/logs"
# Seeds: what failed before (the programs' outputs that once crashed or hung
# the relay among them).
cp -n "$reg"/* "$work/corpus/" 2>/dev/null || true
echo "== relay_fuzz: $runs runs in $jobs processes"
per=$(((runs + jobs - 1) / jobs))
(cd "$work/logs" &&
  "$root/build-fuzz/bin/relay_fuzz" -runs="$per" -jobs="$jobs" -workers="$jobs" -max_len=8192 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/findings/" \
    "$work/corpus" >/dev/null 2>&1) || true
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
