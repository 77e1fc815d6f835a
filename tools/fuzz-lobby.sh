#!/usr/bin/env bash
# Fuzzes the launcher's lobby with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang): lobby_fuzz reads any bytes as the
# lobby's messages, whole and as a cable's stream, tells them to a lobby
# from a few machines, and checks what must hold whatever comes in
# (launcher/fuzz/harness.h). The run is tools/fuzz-ipx-relay.sh's.
#
#   tools/fuzz-lobby.sh [RUNS]    RUNS inputs, 10 million by default
#
# FUZZ_JOBS (default 4) processes share the runs. Every input that fails is
# copied into launcher/fuzz/regressions, which the tests of ./test.sh
# replay; the script then ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZER=lobby_fuzz FUZZ_REGRESSIONS=$PWD/launcher/fuzz/regressions exec tools/fuzz-ipx-relay.sh "$@"
