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

. tools/fuzz-common.sh
fuzz_build -- "$f"
fuzz_run "$f" "$runs" "$jobs" "$reg" -max_len=4096
