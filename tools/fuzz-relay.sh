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
. tools/fuzz-common.sh
fuzz_build "${vterm[@]}" -- relay_fuzz
# Seeds: what failed before (the programs' outputs that once crashed or hung
# the relay among them).
fuzz_run relay_fuzz "$runs" "$jobs" "$root/platform/fuzz/regressions" -max_len=8192 \
  -timeout=10 -rss_limit_mb=2048
