#!/usr/bin/env bash
# tools/install-deps.sh run by a user who is neither root nor has sudo: it
# names the missing packages and the one command to run as root, installs
# nothing, and fails. The machine is played by a folder of stand-ins on PATH:
# a user id that is not 0, no package installed, an apt-get that only notes
# that it ran, and no sudo.
#   tools/tests/install_deps_test.sh SOURCE_DIR
set -euo pipefail
script=$1/tools/install-deps.sh
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
for tool in bash grep; do ln -s "$(command -v "$tool")" "$fake/$tool"; done
printf '#!%s\necho 1000\n' "$fake/bash" >"$fake/id"
printf '#!%s\nexit 1\n' "$fake/bash" >"$fake/dpkg-query"
printf '#!%s\necho ran >>%q\n' "$fake/bash" "$fake/apt-get.ran" >"$fake/apt-get"
chmod 755 "$fake/id" "$fake/dpkg-query" "$fake/apt-get"

status=0
out=$(PATH=$fake "$fake/bash" "$script" --demo 2>&1) || status=$?
fail() {
  echo "FAILED: $1"
  echo "--- what it said (status $status):"
  echo "$out"
  exit 1
}
[ "$status" -ne 0 ] || fail "it ended with 0"
grep -q "missing: cmake ninja-build" <<<"$out" || fail "the missing packages are not named"
grep -qx "  apt-get update && apt-get install -y cmake ninja-build .*" <<<"$out" ||
  fail "the command to run as root is not given"
[ ! -e "$fake/apt-get.ran" ] || fail "apt-get was run"
grep -q "command not found" <<<"$out" && fail "a command was not found"
echo "install-deps.sh without root or sudo: names the packages and the command"
