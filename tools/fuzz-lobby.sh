#!/usr/bin/env bash
# Fuzzes the launcher's lobby with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang): lobby_fuzz reads any bytes as the
# lobby's messages, whole and as a cable's stream, tells them to a lobby
# from a few machines, and checks what must hold whatever comes in
# (launcher/fuzz/harness.h).
#
#   tools/fuzz-lobby.sh [RUNS]    RUNS inputs, 10 million by default
#
# FUZZ_JOBS (default 4) processes share the runs. Every input that fails is
# copied into launcher/fuzz/regressions, which the tests of ./test.sh
# replay; the script then ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-10000000}
jobs=${FUZZ_JOBS:-4}
f=lobby_fuzz
reg=$root/launcher/fuzz/regressions

. tools/fuzz-common.sh
fuzz_build -- "$f"
fuzz_run "$f" "$runs" "$jobs" "$reg" -max_len=4096
