#!/usr/bin/env bash
# Builds the suite and runs every test: once plainly and once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then compiles it once
# more with clang in a release build, so that both compilers stay happy.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
jobs=$(nproc)

# The end-to-end tests drive real programs in tmux with deadlines of their
# own: they run one at a time after the rest, so a loaded machine does not
# starve them.
e2e='E2e|InTerminal'
run_tests() {
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 300 -E "$e2e"
  ctest --test-dir "$1" --output-on-failure --timeout 300 -R "$e2e"
}
configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DKOV_WERROR=ON -DKOV_TESTS=ON "$@" >/dev/null
}

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
run_tests build

configure build-asan -DCMAKE_BUILD_TYPE=Debug -DKOV_SANITIZE=ON
cmake --build build-asan -j "$jobs"
export UBSAN_OPTIONS=print_stacktrace=1
run_tests build-asan

CXX=clang++ CC=clang configure build-clang -DCMAKE_BUILD_TYPE=Release
cmake --build build-clang -j "$jobs"

# The suite as a Linux user gets it, from the release build: installed into a
# temporary prefix, and packed as a Debian package.
tools/check-install.sh build-clang
