#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need,
# and only those that are missing.
#   tools/install-deps.sh          everything ./test.sh needs
#   tools/install-deps.sh --demo   only what building and running the demo needs
set -euo pipefail

# What the programs themselves are built with.
build=(
  cmake
  ninja-build
  g++
  pkg-config
  libvterm-dev
  libtinfo-dev
  libgpm-dev
  libcrypt-dev
  nasm
  libcups2-dev
  libarchive-dev
  netpbm
  libncurses-dev
  libchafa-dev
  libglib2.0-dev
  zlib1g-dev
)
# What the tests, the benchmarks and the checks add.
testing=(
  googletest
  libgtest-dev
  libgmock-dev
  tmux
  clang-format
  clang
  dosbox
  cups-daemon
  cups-client
  valgrind
  libclang-rt-dev
  xterm
  xvfb
  x11-apps
)

packages=("${build[@]}")
[ "${1:-}" = "--demo" ] || packages+=("${testing[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi
