#!/usr/bin/env bash
# The demo: builds the launcher and the stand-in for the game's programs
# when needed, lays out a demo drive C under build/demo (fresh on every run)
# and starts the launcher in its game directory C:\DUKE3D, in this terminal.
# Words given to this script are passed on to the launcher; what the build
# says goes to standard error, so that `./demo.sh "/?" > help.txt` holds the
# launcher's page alone.
#
# `./demo.sh install` lays out a drive whose game directory C:\DUKE3D lacks
# the suite, with the distribution in C:\KOVDIST, and runs INSTALL.EXE there.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
./tools/install-deps.sh --demo >&2
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_TESTS=OFF >/dev/null
fi
if [ "${1:-}" = "install" ]; then
  cmake --build build --target distribution standin >&2
  drive=$root/build/demo
  rm -rf "$drive"
  mkdir -p "$drive"
  demo/install-layout.sh "$drive" "$root/build/bin" "$root/build/distribution"
  cd "$drive/KOVDIST"
  DOS_DRIVE_C=$drive exec "$drive/KOVDIST/INSTALL.EXE"
fi
cmake --build build --target kov standin logo readme logo_picture >&2

drive=$root/build/demo
rm -rf "$drive"
mkdir -p "$drive"
demo/layout.sh "$drive" "$root/build/bin"

cd "$drive/DUKE3D"
DOS_DRIVE_C=$drive exec "$root/build/bin/kov" "$@"
