#!/usr/bin/env bash
# Fuzzes the self-extractor's reader with libFuzzer (clang) for a number of
# executions (default 10 million), starting from a few archives made with
# tar. An input that crashes the reader, or makes it write outside its
# folder, is kept in installer/extractor/regressions/, where the tests
# replay it on every ./test.sh.
#
#   installer/extractor/fuzz.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
runs=${1:-10000000}
build=$root/build-fuzz
kept=$root/installer/extractor/regressions

CXX=clang++ CC=clang cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOV_TESTS=OFF -DKOV_FUZZ=ON >/dev/null
cmake --build "$build" --target kovsfx_fuzz

corpus=$build/fuzz-corpus
# The extracted files go to a memory file system where there is one.
scratch=$build/fuzz-scratch
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm/kovsfx-fuzz-$$
rm -rf "$scratch"
mkdir -p "$corpus" "$scratch"

# Seeds: the kinds of entry the reader meets, in each tar dialect.
seeds=$build/fuzz-seeds
rm -rf "$seeds"
mkdir -p "$seeds/tree/SUB"
printf 'A font\r\n' >"$seeds/tree/BLOODY.COM"
printf 'text' >"$seeds/tree/SUB/README.TXT"
ln -s ../BLOODY.COM "$seeds/tree/SUB/LINK.COM"
ln "$seeds/tree/BLOODY.COM" "$seeds/tree/HARD.COM"
for format in ustar pax gnu v7; do
  tar --format=$format -C "$seeds/tree" -cf "$corpus/seed-$format.tar" . 2>/dev/null || true
done
tar --format=gnu -C "$seeds/tree" -P --transform 's,^\./,../,' -cf "$corpus/seed-dotdot.tar" .
tar --format=pax -C "$seeds/tree" -P --transform 's,^\.,/tmp/kovsfx-abs,' -cf "$corpus/seed-abs.tar" .

# Use one core: others share the machine.
TMPDIR=$scratch "$build/bin/kovsfx_fuzz" -runs="$runs" -max_len=16384 -timeout=10 \
  -artifact_prefix="$kept/" -print_final_stats=1 "$corpus"
rm -rf "$scratch"
