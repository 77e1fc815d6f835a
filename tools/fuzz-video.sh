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

. tools/fuzz-common.sh
fuzz_build -- "${fuzzers[@]}" logo_picture

regressions() {
  case $1 in
    pcx_fuzz) echo "$root/logo/fuzz/regressions/pcx" ;;
    hold_fuzz) echo "$root/logo/fuzz/regressions/hold" ;;
    readme_fuzz) echo "$root/readme/fuzz/regressions" ;;
  esac
}

failed=0
for f in "${fuzzers[@]}"; do
  # Seeds, beside what failed before: real pictures for the decoder.
  max_len=4096
  if [ "$f" = pcx_fuzz ]; then
    mkdir -p "build-fuzz/runs/$f/corpus"
    cp -n logo/tests/data/*.pcx build-fuzz/bin/kovlogo.pcx "build-fuzz/runs/$f/corpus/" 2>/dev/null || true
    max_len=140000
  fi
  [ "$f" = readme_fuzz ] && max_len=70000
  fuzz_run "$f" "$runs" "$jobs" "$(regressions "$f")" -max_len="$max_len" || failed=1
done
exit $failed
