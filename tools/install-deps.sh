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
  nettle-dev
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
  groff-base
  mandoc
  man-db
  dpkg-dev
  file
  lintian
  rpm
  rpmlint
  # The test of two homes: their routers' NAT, and their lines' delay and loss.
  nftables
  vde2
)

packages=("${build[@]}")
[ "${1:-}" = "--demo" ] || packages+=("${testing[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      {
        echo "$0: these Debian packages are missing: ${missing[*]}"
        echo "Install them as root, then run this again:"
        echo "  apt-get update && apt-get install -y ${missing[*]}"
      } >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
fi
